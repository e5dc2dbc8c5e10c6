#pragma once
// Installing a verified update image, all or nothing, for every profile (update/profiles.hpp):
//   0. before the download, prepare_install takes the installation for this update: one
//      updater at a time (a lock beside it that every copy's clean-up takes too), the
//      staged copy's folder made beside it, and what the swap needs checked;
//   1. stage the new version in that hidden folder (same file system), as the profile's row
//      says: macOS copies the bundle out of the mounted disk image (hdiutil, cp); Linux
//      unpacks the archive (libarchive);
//   2. prove the staged version runs: its executable must answer `--version` with the
//      announced version within a short time;
//   3. swap it in with one atomic exchange; the previous version stays in the hidden folder
//      until a later start, whose clean-up removes it.
// A failure before the swap deletes the staged copy and leaves the installation untouched.
//
// Beside the installation DIR, only these names are ever made or removed:
//   .NAME-update-XXXXXX   a staged copy: a PrivateDir (support/private_dir.hpp) with its marker
//   .NAME-update.lock     the lock, there only while an update or a clean-up holds it
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_handle.hpp"
#include "support/result.hpp"
#include "update/profiles.hpp"

namespace pastelo {

// Why an update cannot be installed. The texts (shown to the user) say the same.
enum class InstallError {
  unsupported_platform,  // the build's profile (settings.platform) has no row
  location_unknown,      // the running executable's path is not known
  not_installed,         // this copy is no installation that can update itself
  another_updater,       // another running copy is updating it
  no_permission,         // the installation or the folder holding it is not writable
  name_too_long,         // the staged copy's name would be too long beside it
  no_exchange,           // its file system cannot swap two folders in one step
  mount_point,           // the installation is a mount point
  not_prepared,          // anything else that keeps the update from being prepared
  used,                  // a preparation is used once
  mount,                 // macOS: the disk image does not mount
  no_mount_point,        // macOS: hdiutil names no mount point
  no_bundle,             // macOS: the image holds no .app bundle
  copy,                  // macOS: cp does not copy the bundle
  detach,                // macOS: the image does not unmount
  unpack,                // Linux: the image cannot be read or made usable (the unpacking's own
                         // refusals keep their UnpackError kinds)
  not_an_installation,   // Linux: the unpacked image is no installation
  does_not_start,        // the staged version does not answer --version in time
  wrong_version,         // it reports another version than the announced one
  swap,                  // the new version cannot be put in place
};
std::string_view error_kind_name(InstallError kind);

struct InstallTarget {
  std::string dir;         // the installed directory (Linux) or bundle (macOS)
  std::string executable;  // the program inside `dir` the restart starts
  bool exists = true;      // false: a first copy into the applications folder (macOS)
};

// The installation the running executable belongs to, found as the profile's row says
// (find_linux_installation, find_macos_installation). Error text (shown to the user) when
// this copy cannot update itself.
[[nodiscard]] Result<InstallTarget> find_install_target(const UpdateSettings& settings);

// An installation taken for one update: held from before the download until the update
// ends (the lock is released and an unused staged folder removed when it goes).
class PreparedInstall {
 public:
  PreparedInstall(PreparedInstall&&) noexcept;
  PreparedInstall& operator=(PreparedInstall&&) = delete;
  ~PreparedInstall();
  const InstallTarget& target() const;

 private:
  struct State;
  explicit PreparedInstall(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  friend Result<PreparedInstall> prepare_install(const InstallTarget&);
  friend Status install_update(const UpdateSettings&, PreparedInstall&, const std::string&, const std::string&,
                               const std::function<void(std::string_view)>&);
};

// Checked before anything is downloaded: no other copy is updating (or cleaning up beside)
// this installation — a clean-up is waited for a few seconds; the staged copy's folder can
// be made beside it (the folder holding it is writable, the name is not too long); the
// installed folder itself is writable and on the same file system; the file system can swap
// two folders in one step. Error text (shown to the user, "Cannot update: ...") otherwise.
[[nodiscard]] Result<PreparedInstall> prepare_install(const InstallTarget& target);

// Named points of an installation, for tests that interrupt it.
using InstallStepHook = std::function<void(std::string_view step)>;

// Stages (with the row of `settings.platform`), tries and swaps in the image. `version` is the announced
// version the staged executable must report. Once per PreparedInstall.
[[nodiscard]] Status install_update(const UpdateSettings& settings, PreparedInstall& prepared,
                                    const std::string& image_path, const std::string& version,
                                    const InstallStepHook& hook = {});

// prepare_install and install_update at once.
[[nodiscard]] Status install_update(const UpdateSettings& settings, const InstallTarget& target,
                                    const std::string& image_path, const std::string& version,
                                    const InstallStepHook& hook = {});

// Removes what updates left beside the installation: staged copies of interrupted runs and
// previous versions of completed ones — only folders an update of this program made (their
// marker), that no running program is started from, while no other copy updates. For every
// start, once it is up.
void remove_install_leftovers(const UpdateSettings& settings);
// The same beside the installation folder `dir` (an installer's, which runs from elsewhere).
void remove_install_leftovers_beside(const std::string& dir);

// macOS: the program inside the .app bundle.
inline constexpr std::string_view MACOS_BUNDLE_EXECUTABLE = "Contents/MacOS/pastelo-app";

// macOS: the mount point in `hdiutil attach` output: the last tab-separated column of the
// first line whose last column starts with "/Volumes/".
std::optional<std::string> find_mount_point(std::string_view attach_output);
// The device of the first line ("/dev/disk4"), to unmount when no mount point is found.
std::optional<std::string> find_attached_device(std::string_view attach_output);
// True for a file name whose extension is "app" in any ASCII case (".app" alone has none).
bool has_app_extension(std::string_view file_name);

}  // namespace pastelo
