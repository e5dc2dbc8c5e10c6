#pragma once
// The update profiles: one row per kind of build, picked at build time by its name
// (PASTELO_PLATFORM). A row holds all that differs between them: the manifest keys the build
// reads, where the program lies inside an installation, how the installation the running
// program belongs to is found, and how a verified image becomes a staged copy. The app (the
// manifest reader, the check, the installation), the release tool (manifest, sign, check,
// profiles) and the test fixtures read this table and nothing else; adding a profile is
// adding a row and its functions, with their tests.
#include <span>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pastelo {

struct UpdateSettings;
struct InstallTarget;
class PrivateDir;

// The manifest keys of one profile's image.
struct ManifestKeys {
  std::string_view download_url;
  std::string_view file_hash;
  std::string_view signature;
  // Whether every manifest must carry `download_url`. The first two profiles' keys are
  // required of every manifest; a later profile's is optional (absent reads as empty), or
  // the manifests of earlier releases would no longer read.
  bool url_required = false;
};

// What a staging function gets.
struct StageRequest {
  const UpdateSettings& settings;
  const std::string& image;     // the verified download
  const PrivateDir& staging;    // empty, beside the installation, on its file system
  const InstallTarget& target;  // what the staged copy will replace
};

struct UpdateProfile {
  // PASTELO_PLATFORM; the `platform` of the log lines and of the release statement.
  std::string_view name;
  ManifestKeys keys;
  // The program inside an installation, relative to it: the trial run and the restart start it.
  std::string_view executable;
  // The installation the running executable (settings.executable_path) belongs to, or the
  // text shown to the user when this copy cannot update itself.
  Result<InstallTarget> (*find_installation)(const UpdateSettings& settings);
  // Makes the staged copy out of the image inside `request.staging`; returns its path.
  Result<std::string> (*stage)(const StageRequest& request);
  // What the release tool can try of an image on the vendor's machine without installing
  // it: the staging steps that need nothing of the target system, into `empty_folder`.
  // Null when there are none.
  Status (*try_image)(const std::string& image, const std::string& empty_folder);
};

// Every row, in the table's order (the order of the manifest's keys and of tool output).
std::span<const UpdateProfile> update_profiles();
// The row named `name`, or null.
const UpdateProfile* find_update_profile(std::string_view name);
// "linux or macos": the names, for messages.
std::string update_profile_names();

// The rows' functions. Linux: a gzip tar of the install tree (update/unpack.hpp), found by
// its installation marker (update/installation.hpp). macOS: a disk image with the .app
// bundle, mounted with hdiutil and copied with cp.
[[nodiscard]] Result<InstallTarget> find_linux_installation(const UpdateSettings& settings);
[[nodiscard]] Result<std::string> stage_linux_archive(const StageRequest& request);
[[nodiscard]] Status try_linux_archive(const std::string& image, const std::string& empty_folder);
[[nodiscard]] Result<InstallTarget> find_macos_installation(const UpdateSettings& settings);
[[nodiscard]] Result<std::string> stage_macos_disk_image(const StageRequest& request);

}  // namespace pastelo
