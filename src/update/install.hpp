#pragma once
// Installing a verified update image, all or nothing, for both profiles:
//   1. stage the new version in a hidden folder beside the installed one (same file system):
//      macOS copies the bundle out of the mounted disk image (hdiutil, cp); Linux unpacks
//      the archive (libarchive);
//   2. prove the staged version runs: its executable must answer `--version` with the
//      announced version within a short time;
//   3. swap it in with one atomic exchange; the previous version stays in the hidden folder
//      until the next start, which removes it.
// A failure before the swap deletes the staged copy and leaves the installation untouched.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_handle.hpp"
#include "support/result.hpp"

namespace pastelo {

struct InstallTarget {
  std::string dir;         // the installed directory (Linux) or bundle (macOS)
  std::string executable;  // the program inside `dir` the restart starts
  bool exists = true;      // false: a first copy into the applications folder (macOS)
};

// The installation the running executable belongs to: Linux DIR/bin/pastelo-app -> DIR;
// macOS X.app/Contents/MacOS/NAME -> X.app, else APPLICATIONS/Pastelo.app. Error text
// (shown to the user) when this copy cannot update itself.
[[nodiscard]] Result<InstallTarget> find_install_target(const UpdateSettings& settings);

// Checked before anything is downloaded: the folder holding the installation must be
// writable, or the swap could never happen.
[[nodiscard]] Status check_install_permission(const InstallTarget& target);

// Named points of an installation, for tests that interrupt it.
using InstallStepHook = std::function<void(std::string_view step)>;

// Stages, tries and swaps in the image for `settings.platform`. `version` is the announced
// version the staged executable must report.
[[nodiscard]] Status install_update(const UpdateSettings& settings, const InstallTarget& target,
                                    const std::string& image_path, const std::string& version,
                                    const InstallStepHook& hook = {});

// Removes what an update left beside the installation: staged copies of an interrupted
// run and the previous version of a completed one. For the next start, once it is up.
void remove_install_leftovers(const UpdateSettings& settings);

// macOS: the mount point in `hdiutil attach` output: the last tab-separated column of the
// first line whose last column starts with "/Volumes/".
std::optional<std::string> find_mount_point(std::string_view attach_output);
// The device of the first line ("/dev/disk4"), to unmount when no mount point is found.
std::optional<std::string> find_attached_device(std::string_view attach_output);
// True for a file name whose extension is "app" in any ASCII case (".app" alone has none).
bool has_app_extension(std::string_view file_name);

}  // namespace pastelo
