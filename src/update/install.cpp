/*
 * Replaces the installed program with the one from a downloaded image, or puts it in place where
 * there is none yet. The order is fixed: locate the installation, prepare it (checks, lock,
 * staging folder beside it), stage the image there with the platform profile's function, run the
 * staged copy for its version, then swap. A failure before the swap leaves the installed folder as
 * it was. PreparedInstall carries the lock and the staging folder from preparation to swap and
 * serves one attempt. Afterwards the staging folder holds the previous version, which the clean-up
 * removes later under the same lock.
 */
#include "update/install.hpp"
#include "support/system_error.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "support/file_swap.hpp"
#include "support/lock_file.hpp"
#include "support/log.hpp"
#include "support/owned.hpp"
#include "support/private_dir.hpp"
#include "support/process.hpp"
#include "support/running_programs.hpp"
#include "support/text.hpp"
#include "support/unique_fd.hpp"
#include "texts/user_texts.hpp"
#include "update/desktop_entry.hpp"
#include "update/installation.hpp"
#include "update/unpack.hpp"

namespace pastelo {

namespace fs = std::filesystem;

namespace {

// Where macOS mounts volumes by default; find_mount_point recognises the right column by it.
constexpr std::string_view VOLUMES_PREFIX = "/Volumes/";
constexpr std::string_view EXECUTABLE_NAME = "pastelo-app";
// A later start finds staging folders by this part of the name, so folders made under another
// infix would stay behind.
constexpr std::string_view STAGING_INFIX = "-update-";
// Running copies exclude each other through this file name, so old and new versions of the program
// have to agree on it.
constexpr std::string_view LOCK_SUFFIX = "-update.lock";
// The length of the random tail that PrivateDir adds to the prefix; the name check in
// prepare_install counts on it.
constexpr std::size_t STAGING_RANDOM_CHARS = 6;
// Another copy's clean-up holds the installation for a moment; an update waits this long.
constexpr auto CLEAN_UP_PATIENCE = std::chrono::seconds(5);

// Texts shown to the user when an update cannot start (texts/user_texts.hpp): the error
// text is the English one, the page reads it in the user's language.
const std::string NOT_INSTALLED_TEXT = render(CANNOT_UPDATE_NOT_INSTALLED_TEXT, Language::en_US);
const std::string LOCATION_UNKNOWN_TEXT = render(CANNOT_UPDATE_LOCATION_UNKNOWN_TEXT, Language::en_US);
const std::string ANOTHER_UPDATER_TEXT = render(CANNOT_UPDATE_ANOTHER_UPDATER_TEXT, Language::en_US);
std::string no_permission_text(const std::string& folder) {
  return render(CANNOT_UPDATE_NO_PERMISSION_TEXT, Language::en_US, {folder});
}
std::string name_too_long_text(const std::string& dir) {
  return render(CANNOT_UPDATE_NAME_TOO_LONG_TEXT, Language::en_US, {dir});
}
std::string no_exchange_text(const std::string& folder) {
  return render(CANNOT_UPDATE_NO_EXCHANGE_TEXT, Language::en_US, {folder});
}
std::string mount_point_text(const std::string& dir) {
  return render(CANNOT_UPDATE_MOUNT_POINT_TEXT, Language::en_US, {dir});
}
std::string not_prepared_text(const std::string& dir, const std::string& cause) {
  return render(CANNOT_UPDATE_NOT_PREPARED_TEXT, Language::en_US, {dir, cause});
}

// For "/opt/pastelo" the parent is "/opt" and the name "pastelo". `dir` must not end in a slash:
// the name would be empty and the parent would be the folder itself.
std::string parent_of(const std::string& dir) { return fs::path(dir).parent_path().string(); }
std::string name_of(const std::string& dir) { return fs::path(dir).filename().string(); }

// ".NAME-update-": hidden, beside NAME, and recognisably ours.
std::string staging_prefix(const std::string& dir) { return "." + name_of(dir) + std::string(STAGING_INFIX); }
// For "pastelo" this is ".pastelo-update.lock", which does not begin with the staging prefix
// ".pastelo-update-", so the search for leftovers passes over it.
std::string lock_name(const std::string& dir) { return "." + name_of(dir) + std::string(LOCK_SUFFIX); }

// A file system mounted read-only counts as missing permission too.
bool is_permission_error(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// `folder` is not writable; `dir` is the installation.
std::unexpected<Error> not_writable(const std::string& folder, const std::string& dir) {
  // Saved first, since building the texts may change errno. Call this directly after the failed
  // access().
  const int error = errno;
  if (is_permission_error(error)) return fail(InstallError::no_permission, no_permission_text(folder), error);
  return fail(InstallError::not_prepared, not_prepared_text(dir, system_error_text(error)), error);
}

void step(const InstallStepHook& hook, std::string_view name) {
  if (hook) hook(name);
}

// Runs one external command under a time limit. A time-out is only logged here and the run is
// still returned as a value, so callers have to look at `succeeded` as well. `argv` needs at least
// two elements, because the log line names the command by them.
Result<ProgramRun> run_step(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                            bool capture = false) {
  auto run = run_program(argv, {.capture_output = capture, .time_limit = limit});
  if (run && run->timed_out)
    log::plain(argv[0] + " " + argv[1] + " did not finish within " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s; stopped");
  return run;
}

// `what` may be a mount point or a device; hdiutil takes either.
Status detach(const std::string& what, std::chrono::milliseconds limit) {
  auto run = run_step({"hdiutil", "detach", what}, limit);
  if (!run) return fail(InstallError::detach, "Failed to detach DMG: ", run.error());
  if (!run->succeeded) return fail(InstallError::detach, "Failed to detach DMG");
  return {};
}

// The first entry, in the order the file system lists them, that is an app bundle.
std::optional<std::string> find_app_bundle(const std::string& mount_point) {
  // The handle is closed on return, before the caller detaches; an open one would keep the volume
  // busy.
  Owned<DIR, ::closedir> dir(::opendir(mount_point.c_str()));
  if (!dir) return std::nullopt;
  // The name is copied out because the entry belongs to the directory stream and ends with it.
  while (const dirent* entry = ::readdir(dir.get()))
    if (has_app_extension(entry->d_name)) return std::string(entry->d_name);
  return std::nullopt;
}

}  // namespace

// Mounts the image, copies its bundle into the staging folder, unmounts. Whatever was
// mounted is unmounted on every path, so the next attempt mounts afresh.
Result<std::string> stage_macos_disk_image(const StageRequest& request) {
  const std::string& image = request.image;
  const auto limit = request.settings.install_step_limit;
  // -nobrowse keeps the volume from showing up in the Finder. The output is captured because the
  // mount point and the device are read from it.
  auto attach = run_step({"hdiutil", "attach", image, "-nobrowse"}, limit, true);
  if (!attach) return fail(InstallError::mount, "Failed to mount DMG: ", attach.error());
  if (!attach->succeeded) {
    // An attach that failed or was stopped may already have connected the device. The result of
    // detaching is dropped, as the mount error is the one to report.
    if (auto device = find_attached_device(attach->output)) (void)detach(*device, limit);
    return fail(InstallError::mount, "Failed to mount DMG");
  }
  auto mount_point = find_mount_point(attach->output);
  if (!mount_point) {
    if (auto device = find_attached_device(attach->output)) (void)detach(*device, limit);
    return fail(InstallError::no_mount_point, "Unable to locate DMG mount point");
  }
  auto bundle = find_app_bundle(*mount_point);
  if (!bundle) {
    (void)detach(*mount_point, limit);
    return fail(InstallError::no_bundle, "No .app bundle found in mounted DMG");
  }
  const std::string source = *mount_point + (mount_point->ends_with('/') ? "" : "/") + *bundle;
  // The name must not exist yet: cp -R then creates it as the copy, where an existing folder would
  // receive the bundle inside it.
  const std::string staged = request.staging.path() + "/" + *bundle;
  auto copy = run_step({"cp", "-R", source, staged}, limit);
  if (!copy) {
    (void)detach(*mount_point, limit);
    return fail(InstallError::copy, "Failed to copy app bundle: ", copy.error());
  }
  if (!copy->succeeded) {
    (void)detach(*mount_point, limit);
    return fail(InstallError::copy, "Failed to copy app bundle to /Applications");
  }
  // With the copy complete, a failed unmount does end the update, unlike above, where an earlier
  // error takes precedence.
  if (auto detached = detach(*mount_point, limit); !detached) return fail(detached.error());
  return staged;
}

// Unpacks the archive, checks that it is an installation, and points its desktop entry at
// the installed folder.
Result<std::string> stage_linux_archive(const StageRequest& request) {
  const std::string& image = request.image;
  std::error_code ec;
  // The unpacking limits are derived from the size of the archive, so it is needed first.
  const auto archive_size = fs::file_size(image, ec);
  if (ec) return fail(InstallError::unpack, "Failed to unpack update: " + ec.message(), ec.value());
  auto top = unpack_archive(image, request.staging.path(), unpack_limits_for(archive_size));
  if (!top) return fail("Failed to unpack update: ", top.error());
  // The staging folder is ours; the name below it came from the image.
  UniqueFd staged(::open(top->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!staged) return fail_errno(InstallError::unpack, "Failed to unpack update: ");
  // Checked through the open descriptor, as is the mode change below, so both concern the folder
  // just opened even if its name came to stand for something else.
  if (auto installation = check_installation_at(staged.get()); !installation)
    return fail(InstallError::not_an_installation,
                "Failed to unpack update: the archive is not a Pastelo installation: ", installation.error());
  // Moving a folder into another needs write access to it, whatever mode the image gave it.
  struct stat st {};
  // Keeps the mode bits the image gave and adds read, write and search for the owner: 0555 becomes
  // 0755.
  if (::fstat(staged.get(), &st) != 0 || ::fchmod(staged.get(), (st.st_mode & 07777) | S_IRWXU) != 0)
    return fail_errno(InstallError::unpack, "Failed to unpack update: ");
  // A menu entry that starts nothing is a broken install too, but not worth refusing the
  // version for: the program itself is whole.
  if (auto pointed = point_desktop_entry_at(*top, request.target.dir); !pointed)
    log::warn("Desktop entry not updated", {log::text("reason", pointed.error().text)});
  return *top;
}

// Only unpacks and checks: no desktop entry, trial run or swap. What was unpacked stays in
// `empty_folder`, which remains the caller's to remove.
Status try_linux_archive(const std::string& image, const std::string& empty_folder) {
  struct stat st {};
  if (::stat(image.c_str(), &st) != 0) return fail_errno(InstallError::unpack, "cannot read the image: ");
  auto top = unpack_archive(image, empty_folder, unpack_limits_for(static_cast<std::uint64_t>(st.st_size)));
  if (!top) return fail(top.error());
  return check_installation(*top);
}

namespace {

// The staged copy must start and say it is the announced version. Whatever it started and
// left running ends with it.
Status try_staged_version(const std::string& executable, const std::string& version, std::chrono::milliseconds limit) {
  auto run =
      run_program({executable, "--version"}, {.capture_output = true, .time_limit = limit, .end_process_group = true});
  if (!run) return fail(InstallError::does_not_start, "The new version does not start: ", run.error());
  // Asked before `succeeded`, so that a program that hangs is reported as such and not by an exit
  // status.
  if (run->timed_out)
    return fail(InstallError::does_not_start,
                "The new version does not start: no answer within " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s");
  if (!run->succeeded)
    return fail(InstallError::does_not_start,
                "The new version does not start: it ended with status " + std::to_string(run->exit_code));
  // Only the last word counts, so "name X" reports "X"; a program that prints nothing reports an
  // empty version.
  const auto words = text::split_white_space(run->output);
  const std::string reported = words.empty() ? "" : std::string(words.back());
  // An exact comparison of text, so "X" and "X.0" differ, and an empty announced version matches
  // only an empty answer. In the error the answer is cut to 64 bytes first and made valid UTF-8
  // second, since the cut may split a character.
  if (reported != version)
    return fail(InstallError::wrong_version, "The new version reports version \"" +
                                                 text::to_valid_utf8(reported.substr(0, 64)) + "\" instead of " +
                                                 version);
  return {};
}

// Whether the file system holding `folder` swaps two folders in one step: tried on two
// empty folders made in it.
Status probe_exchange(const std::string& folder, const std::string& parent) {
  const std::string a = folder + "/a", b = folder + "/b";
  // If only the second folder fails, the first one goes together with the staging folder around
  // it.
  if (::mkdir(a.c_str(), 0700) != 0 || ::mkdir(b.c_str(), 0700) != 0)
    return fail(InstallError::not_prepared, not_prepared_text(parent, errno_text()), errno);
  // Both names exist whether or not the exchange worked, so both are removed either way.
  auto swapped = exchange_paths(a, b);
  ::rmdir(a.c_str());
  ::rmdir(b.c_str());
  if (swapped) return {};
  // Taken from the result and not from errno, which the rmdir calls may have changed.
  const int error = swapped.error().error_number;
  // These numbers mean that the system or the file system has no such exchange; another one is an
  // unexpected failure and keeps its own text.
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP)
    return fail(InstallError::no_exchange, no_exchange_text(parent), error);
  return fail(InstallError::not_prepared, not_prepared_text(parent, swapped.error().text), error);
}

}  // namespace

// Members are destroyed in reverse order: the staging folder goes while the lock is still held, so
// no other copy starts on the installation during the removal.
struct PreparedInstall::State {
  InstallTarget target;
  LockFile lock;
  PrivateDir staging;
  bool used = false;
};

PreparedInstall::PreparedInstall(std::unique_ptr<State> state) : state_(std::move(state)) {}
PreparedInstall::PreparedInstall(PreparedInstall&&) noexcept = default;
PreparedInstall::~PreparedInstall() = default;
// Not for an object that was moved from: its state is null.
const InstallTarget& PreparedInstall::target() const { return state_->target; }

// The profile for the platform decides how to search. An empty executable path is refused
// beforehand because the searches below start from it.
Result<InstallTarget> find_install_target(const UpdateSettings& settings) {
  const UpdateProfile* profile = find_update_profile(settings.platform);
  if (!profile) return fail(InstallError::unsupported_platform, "Unsupported platform for update downloads");
  if (settings.executable_path.empty()) return fail(InstallError::location_unknown, LOCATION_UNKNOWN_TEXT);
  return profile->find_installation(settings);
}

// Works on the path's text: "/Applications/X.app/Contents/MacOS/x" is three levels below the
// bundle "/Applications/X.app". A program running outside a bundle aims at Pastelo.app in the
// applications folder instead, which need not exist yet.
Result<InstallTarget> find_macos_installation(const UpdateSettings& settings) {
  const fs::path executable(settings.executable_path);
  const fs::path bundle = executable.parent_path().parent_path().parent_path();
  if (executable.parent_path().filename() == "MacOS" &&
      executable.parent_path().parent_path().filename() == "Contents" && has_app_extension(bundle.filename().string()))
    return InstallTarget{bundle.string(), (bundle / MACOS_BUNDLE_EXECUTABLE).string(), true};
  const fs::path installed = fs::path(settings.applications_dir) / "Pastelo.app";
  std::error_code ec;
  // With an error code exists() does not throw; a folder that cannot be examined counts as absent.
  return InstallTarget{installed.string(), (installed / MACOS_BUNDLE_EXECUTABLE).string(), fs::exists(installed, ec)};
}

Result<InstallTarget> find_linux_installation(const UpdateSettings& settings) {
  // A link to the installed program (a launcher in ~/.local/bin) leads to the installation.
  char resolved[PATH_MAX];
  if (!::realpath(settings.executable_path.c_str(), resolved))
    return fail(InstallError::not_installed, NOT_INSTALLED_TEXT, errno);
  const fs::path real(resolved);
  // The resolved path must read DIR/bin/pastelo-app; DIR is then the installation.
  if (real.filename() != EXECUTABLE_NAME || real.parent_path().filename() != "bin")
    return fail(InstallError::not_installed, NOT_INSTALLED_TEXT);
  const fs::path dir = real.parent_path().parent_path();
  // The root folder is refused, as nothing can be staged beside it: "/bin/pastelo-app" would lead
  // there.
  if (dir == dir.root_path() || !check_installation(dir.string()))
    return fail(InstallError::not_installed, NOT_INSTALLED_TEXT);
  return InstallTarget{dir.string(), (dir / INSTALLED_EXECUTABLE).string(), true};
}

// The checks that need no lock come first, then the lock, then those on the installed folder, and
// last the staging folder with its probe. Lock and folder are held by owning objects, so an error
// return gives them back.
Result<PreparedInstall> prepare_install(const InstallTarget& target) {
  const std::string parent = parent_of(target.dir);
  // The longest name beside the installation is the staged copy's.
  const long name_max = ::pathconf(parent.c_str(), _PC_NAME_MAX);
  // pathconf returns -1 when there is no limit or it cannot tell, and the check is skipped. For
  // "pastelo" the name takes 16 characters of prefix and 6 random ones, 22 in all.
  if (name_max > 0 && staging_prefix(target.dir).size() + STAGING_RANDOM_CHARS > static_cast<std::size_t>(name_max))
    return fail(InstallError::name_too_long, name_too_long_text(target.dir));
  if (::access(parent.c_str(), W_OK) != 0) return not_writable(parent, target.dir);

  auto lock = LockFile::acquire(parent, lock_name(target.dir), CLEAN_UP_PATIENCE);
  if (!lock)
    return fail(InstallError::not_prepared, not_prepared_text(target.dir, lock.error().text),
                lock.error().error_number);
  // The outer result fails when locking itself went wrong; an empty inner one means another copy
  // still held the lock after the wait.
  if (!*lock) return fail(InstallError::another_updater, ANOTHER_UPDATER_TEXT);

  if (target.exists) {
    // Moving the installed folder into the staged one rewrites its "..": it must be writable.
    if (::access(target.dir.c_str(), W_OK) != 0) return not_writable(target.dir, target.dir);
    struct stat installed {
    }, holder{};
    if (::stat(target.dir.c_str(), &installed) != 0 || ::stat(parent.c_str(), &holder) != 0)
      return fail(InstallError::not_prepared, not_prepared_text(target.dir, errno_text()), errno);
    // Different device numbers show that the installed folder is a mount point, which cannot be
    // renamed or exchanged from its parent.
    if (installed.st_dev != holder.st_dev) return fail(InstallError::mount_point, mount_point_text(target.dir));
  }
  // Made in the parent folder so that staged and installed copy share a file system; a rename or
  // exchange does not work across two.
  auto staging = PrivateDir::create(parent, staging_prefix(target.dir));
  if (!staging)
    return fail(InstallError::not_prepared, not_prepared_text(target.dir, staging.error().text),
                staging.error().error_number);
  // A first installation uses a plain rename and needs no exchange. Trying it here lets the update
  // flow refuse before it downloads.
  if (target.exists)
    if (auto swappable = probe_exchange(staging->path(), parent); !swappable) return fail(swappable.error());
  return PreparedInstall(
      std::make_unique<PreparedInstall::State>(PreparedInstall::State{target, std::move(**lock), std::move(*staging)}));
}

// The hook is called with "staging", "trial run", "swap" and "installed", in that order, the first
// three before their step begins. A failure ends the sequence.
Status install_update(const UpdateSettings& settings, PreparedInstall& prepared, const std::string& image_path,
                      const std::string& version, const InstallStepHook& hook) {
  auto& state = *prepared.state_;
  if (state.used)
    return fail(InstallError::used, "Failed to put the new version in place: this preparation was used already");
  // Set before the first step, so a failed attempt uses the preparation up too: its staging folder
  // may already hold part of a copy.
  state.used = true;
  const InstallTarget& target = state.target;
  const UpdateProfile* profile = find_update_profile(settings.platform);
  if (!profile) return fail(InstallError::unsupported_platform, "Unsupported platform for update downloads");
  step(hook, "staging");
  auto staged = profile->stage(StageRequest{settings, image_path, state.staging, target});
  if (!staged) return fail(staged.error());

  step(hook, "trial run");
  // The path of the program inside the staged folder, given by the profile; the trial run happens
  // before the installed copy is touched.
  const std::string relative(profile->executable);
  if (auto tried = try_staged_version(*staged + "/" + relative, version, settings.trial_run_limit); !tried)
    return fail(tried.error());

  step(hook, "swap");
  // The exchange leaves no moment without an installed folder, which two renames would. Afterwards
  // the previous version lies under the staged name.
  if (target.exists) {
    if (auto swapped = exchange_paths(*staged, target.dir); !swapped)
      return fail(InstallError::swap, "Failed to put the new version in place: ", swapped.error());
  } else if (::rename(staged->c_str(), target.dir.c_str()) != 0) {
    // Also reached when a folder with content has appeared there since the preparation, as rename
    // does not replace it.
    return fail_errno(InstallError::swap, "Failed to put the new version in place: ");
  }
  state.staging.keep();  // now the previous version: a later start's clean-up removes it
  step(hook, "installed");
  return {};
}

// Prepares and installs in one call; the lock is held until this returns.
Status install_update(const UpdateSettings& settings, const InstallTarget& target, const std::string& image_path,
                      const std::string& version, const InstallStepHook& hook) {
  auto prepared = prepare_install(target);
  if (!prepared) return fail(prepared.error());
  return install_update(settings, *prepared, image_path, version, hook);
}

void remove_install_leftovers(const UpdateSettings& settings) {
  auto target = find_install_target(settings);
  if (target) remove_install_leftovers_beside(target->dir);
}

void remove_install_leftovers_beside(const std::string& dir) {
  const std::string parent = parent_of(dir);
  // Never beside an update in progress: the next start tries again.
  auto lock = LockFile::acquire(parent, lock_name(dir), std::chrono::milliseconds(0));
  // A failed attempt and a lock held elsewhere are treated alike, without waiting: nothing is
  // removed this time.
  if (!lock || !*lock) return;
  const auto done = remove_abandoned_private_dirs(parent, staging_prefix(dir), [](const std::string& folder) {
    // The previous version, which another window of Pastelo (or this one) may still run.
    return program_running_from(folder, CountingSelf::yes).has_value();
  });
  for (const auto& path : done.removed) log::info("Removed update leftovers", {log::text("path", path)});
  for (const auto& failure : done.failed) log::plain("Failed to remove update leftovers: " + failure);
}

std::string_view error_kind_name(InstallError kind) {
  switch (kind) {
    case InstallError::unsupported_platform: return "InstallError::unsupported_platform";
    case InstallError::location_unknown: return "InstallError::location_unknown";
    case InstallError::not_installed: return "InstallError::not_installed";
    case InstallError::another_updater: return "InstallError::another_updater";
    case InstallError::no_permission: return "InstallError::no_permission";
    case InstallError::name_too_long: return "InstallError::name_too_long";
    case InstallError::no_exchange: return "InstallError::no_exchange";
    case InstallError::mount_point: return "InstallError::mount_point";
    case InstallError::not_prepared: return "InstallError::not_prepared";
    case InstallError::used: return "InstallError::used";
    case InstallError::mount: return "InstallError::mount";
    case InstallError::no_mount_point: return "InstallError::no_mount_point";
    case InstallError::no_bundle: return "InstallError::no_bundle";
    case InstallError::copy: return "InstallError::copy";
    case InstallError::detach: return "InstallError::detach";
    case InstallError::unpack: return "InstallError::unpack";
    case InstallError::not_an_installation: return "InstallError::not_an_installation";
    case InstallError::does_not_start: return "InstallError::does_not_start";
    case InstallError::wrong_version: return "InstallError::wrong_version";
    case InstallError::swap: return "InstallError::swap";
  }
  return "InstallError::?";
}

// Returns the first line's last column that lies under /Volumes/. From "/dev/disk4s1", a type and
// "/Volumes/My App", separated by tabs, it takes "/Volumes/My App", blank included.
std::optional<std::string> find_mount_point(std::string_view attach_output) {
  const std::string decoded = text::to_valid_utf8(attach_output);
  std::string_view rest = decoded;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    // Without a newline `end` is npos and substr takes all that is left, so an unfinished last
    // line is read too.
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // hdiutil separates its columns with tabs; a volume name may hold blanks.
    const auto tab = line.rfind('\t');
    std::string_view column = tab == std::string_view::npos ? line : line.substr(tab + 1);
    while (!column.empty() && (column.back() == ' ')) column.remove_suffix(1);
    // "/Volumes/" alone is not accepted. The result is a copy, since `column` points into the
    // local `decoded`.
    if (column.starts_with(VOLUMES_PREFIX) && column.size() > VOLUMES_PREFIX.size()) return std::string(column);
  }
  return std::nullopt;
}

// Reads only the start of the output, up to the first tab, blank or newline: "/dev/disk4" followed
// by a tab gives "/dev/disk4".
std::optional<std::string> find_attached_device(std::string_view attach_output) {
  const auto end = attach_output.find_first_of("\t \n");
  const std::string_view first = attach_output.substr(0, end);
  // "/dev/disk" has 9 characters, so something must follow it.
  if (!first.starts_with("/dev/disk") || first.size() <= 9) return std::nullopt;
  return std::string(first);
}

// Only the part after the last dot counts, in either case: "X.APP" passes, "X.app.zip" does not,
// and neither does the bare name ".app".
bool has_app_extension(std::string_view file_name) {
  auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = file_name.substr(dot + 1);
  return text::is_valid_utf8(extension) && text::to_lower_ascii(extension) == "app";
}

}  // namespace pastelo
