/*
 * Holds the constant table of update profiles and looks rows up by name. A static_assert ties the
 * table to the build's own platform name, so a build for a platform without a row fails to
 * compile, and the accessors hand out views of or pointers into the table, which exist as long as
 * the program runs.
 */
#include "update/profiles.hpp"

#include "pastelo/build_settings.hpp"
#include "update/install.hpp"
#include "update/installation.hpp"

namespace pastelo {

namespace {

// One row per profile. A new row: its name, its manifest keys (url_required false), where
// its program lies in an installation, and its functions.
constexpr UpdateProfile PROFILES[] = {
    {.name = "linux",
     .keys = {.download_url = "download_url", .file_hash = "file_hash", .signature = "signature", .url_required = true},
     .executable = INSTALLED_EXECUTABLE,
     .find_installation = find_linux_installation,
     .stage = stage_linux_archive,
     .try_image = try_linux_archive},
    {.name = "macos",
     .keys = {.download_url = "download_url_mac",
              .file_hash = "file_hash_mac",
              .signature = "signature_mac",
              .url_required = true},
     .executable = MACOS_BUNDLE_EXECUTABLE,
     .find_installation = find_macos_installation,
     .stage = stage_macos_disk_image,
     .try_image = nullptr},
};

constexpr bool has_profile(std::string_view name) {
  for (const auto& profile : PROFILES)
    if (profile.name == name) return true;
  return false;
}
static_assert(has_profile(build::platform),
              "PASTELO_PLATFORM names no row of the update profiles (src/update/profiles.cpp)");

}  // namespace

std::span<const UpdateProfile> update_profiles() { return PROFILES; }

// The name must match exactly, case included.
const UpdateProfile* find_update_profile(std::string_view name) {
  for (const auto& profile : PROFILES)
    if (profile.name == name) return &profile;
  return nullptr;
}

std::string update_profile_names() {
  std::string names;
  for (std::size_t i = 0; i < std::size(PROFILES); ++i) {
    // The last name is joined with " or ", those before it with commas: two rows give "linux or
    // macos", three would read "a, b or c".
    if (i > 0) names += i + 1 == std::size(PROFILES) ? " or " : ", ";
    names += PROFILES[i].name;
  }
  return names;
}

}  // namespace pastelo
