#include "update/install.hpp"
#include "support/system_error.hpp"

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "support/file_swap.hpp"
#include "support/log.hpp"
#include "support/process.hpp"
#include "support/text.hpp"
#include "update/desktop_entry.hpp"
#include "update/unpack.hpp"

namespace pastelo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view VOLUMES_PREFIX = "/Volumes/";
constexpr std::string_view EXECUTABLE_NAME = "pastelo-app";
constexpr std::string_view LINUX_EXECUTABLE = "bin/pastelo-app";
constexpr std::string_view MACOS_EXECUTABLE = "Contents/MacOS/pastelo-app";
constexpr std::string_view STAGING_INFIX = "-update-";

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

bool is_macos(const UpdateSettings& settings) { return settings.platform == "macos"; }

// ".NAME-update-": hidden, beside NAME, and recognisably ours.
std::string staging_prefix(const std::string& dir) {
  return "." + fs::path(dir).filename().string() + std::string(STAGING_INFIX);
}

// A hidden folder beside the installation, on its file system, for the new version and
// then for the previous one. It goes unless kept.
class StagingFolder {
 public:
  static Result<StagingFolder> create(const InstallTarget& target) {
    const std::string pattern = (fs::path(target.dir).parent_path() / (staging_prefix(target.dir) + "XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) return fail("Failed to prepare the new version: " + errno_text());
    return StagingFolder(buffer.data());
  }
  StagingFolder(StagingFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  ~StagingFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  // After the swap it holds the previous version, removed at the next start.
  void keep() { path_.clear(); }

 private:
  explicit StagingFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

void step(const InstallStepHook& hook, std::string_view name) {
  if (hook) hook(name);
}

Result<ProgramRun> run_step(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                            bool capture = false) {
  auto run = run_program(argv, {.capture_output = capture, .time_limit = limit});
  if (run && run->timed_out)
    log::plain(argv[0] + " " + argv[1] + " did not finish within " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s; stopped");
  return run;
}

Status detach(const std::string& what, std::chrono::milliseconds limit) {
  auto run = run_step({"hdiutil", "detach", what}, limit);
  if (!run) return fail("Failed to detach DMG: " + run.error());
  if (!run->succeeded) return fail("Failed to detach DMG");
  return {};
}

// The first entry, in the order the file system lists them, that is an app bundle.
std::optional<std::string> find_app_bundle(const std::string& mount_point) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(mount_point.c_str()));
  if (!dir) return std::nullopt;
  while (const dirent* entry = ::readdir(dir.get()))
    if (has_app_extension(entry->d_name)) return std::string(entry->d_name);
  return std::nullopt;
}

// Mounts the image, copies its bundle into the staging folder, unmounts. Whatever was
// mounted is unmounted on every path, so the next attempt mounts afresh.
Result<std::string> stage_from_disk_image(const UpdateSettings& settings, const std::string& image,
                                          const StagingFolder& staging) {
  const auto limit = settings.install_step_limit;
  auto attach = run_step({"hdiutil", "attach", image, "-nobrowse"}, limit, true);
  if (!attach) return fail("Failed to mount DMG: " + attach.error());
  if (!attach->succeeded) {
    if (auto device = find_attached_device(attach->output)) (void)detach(*device, limit);
    return fail("Failed to mount DMG");
  }
  auto mount_point = find_mount_point(attach->output);
  if (!mount_point) {
    if (auto device = find_attached_device(attach->output)) (void)detach(*device, limit);
    return fail("Unable to locate DMG mount point");
  }
  auto bundle = find_app_bundle(*mount_point);
  if (!bundle) {
    (void)detach(*mount_point, limit);
    return fail("No .app bundle found in mounted DMG");
  }
  const std::string source = *mount_point + (mount_point->ends_with('/') ? "" : "/") + *bundle;
  const std::string staged = staging.path() + "/" + *bundle;
  auto copy = run_step({"cp", "-R", source, staged}, limit);
  if (!copy) {
    (void)detach(*mount_point, limit);
    return fail("Failed to copy app bundle: " + copy.error());
  }
  if (!copy->succeeded) {
    (void)detach(*mount_point, limit);
    return fail("Failed to copy app bundle to /Applications");
  }
  if (auto detached = detach(*mount_point, limit); !detached) return fail(detached.error());
  return staged;
}

Result<std::string> stage_from_archive(const std::string& image, const StagingFolder& staging) {
  std::error_code ec;
  const auto archive_size = fs::file_size(image, ec);
  if (ec) return fail("Failed to unpack update: " + ec.message());
  auto top = unpack_archive(image, staging.path(), unpack_limit_for(archive_size));
  if (!top) return fail("Failed to unpack update: " + top.error());
  struct stat st {};
  const std::string executable = *top + "/" + std::string(LINUX_EXECUTABLE);
  if (::lstat(executable.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
    return fail("Failed to unpack update: the archive has no " + std::string(LINUX_EXECUTABLE));
  return *top;
}

// The staged copy must start and say it is the announced version.
Status try_staged_version(const std::string& executable, const std::string& version, std::chrono::milliseconds limit) {
  auto run = run_program({executable, "--version"}, {.capture_output = true, .time_limit = limit});
  if (!run) return fail("The new version does not start: " + run.error());
  if (run->timed_out)
    return fail("The new version does not start: no answer within " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s");
  if (!run->succeeded)
    return fail("The new version does not start: it ended with status " + std::to_string(run->exit_code));
  const auto words = text::split_white_space(run->output);
  const std::string reported = words.empty() ? "" : std::string(words.back());
  if (reported != version)
    return fail("The new version reports version \"" + text::to_valid_utf8(reported.substr(0, 64)) + "\" instead of " +
                version);
  return {};
}

}  // namespace

Result<InstallTarget> find_install_target(const UpdateSettings& settings) {
  if (settings.executable_path.empty()) return fail("Cannot update: the location of this copy is unknown");
  const fs::path executable(settings.executable_path);
  if (is_macos(settings)) {
    const fs::path bundle = executable.parent_path().parent_path().parent_path();
    if (executable.parent_path().filename() == "MacOS" &&
        executable.parent_path().parent_path().filename() == "Contents" &&
        has_app_extension(bundle.filename().string()))
      return InstallTarget{bundle.string(), (bundle / MACOS_EXECUTABLE).string(), true};
    const fs::path installed = fs::path(settings.applications_dir) / "Pastelo.app";
    std::error_code ec;
    return InstallTarget{installed.string(), (installed / MACOS_EXECUTABLE).string(), fs::exists(installed, ec)};
  }
  if (executable.filename() != EXECUTABLE_NAME || executable.parent_path().filename() != "bin")
    return fail("Cannot update: this copy of Pastelo was not installed (install it with cmake --install)");
  const fs::path dir = executable.parent_path().parent_path();
  return InstallTarget{dir.string(), (dir / LINUX_EXECUTABLE).string(), true};
}

Status check_install_permission(const InstallTarget& target) {
  const std::string folder = fs::path(target.dir).parent_path().string();
  if (::access(folder.c_str(), W_OK) != 0)
    return fail("Cannot update: no permission to write in " + folder +
                "; install Pastelo in a folder you own (for example ~/.local/opt) or update it as the owner of " +
                folder);
  return {};
}

Status install_update(const UpdateSettings& settings, const InstallTarget& target, const std::string& image_path,
                      const std::string& version, const InstallStepHook& hook) {
  auto staging = StagingFolder::create(target);
  if (!staging) return fail(staging.error());
  step(hook, "staging");
  auto staged = is_macos(settings) ? stage_from_disk_image(settings, image_path, *staging)
                                   : stage_from_archive(image_path, *staging);
  if (!staged) return fail(staged.error());
  // A menu entry that starts nothing is a broken install too, but not worth refusing the
  // version for: the program itself is whole.
  if (!is_macos(settings))
    if (auto pointed = point_desktop_entry_at(*staged, target.dir); !pointed)
      log::warn("Desktop entry not updated", {log::text("reason", pointed.error())});

  step(hook, "trial run");
  const std::string relative(is_macos(settings) ? MACOS_EXECUTABLE : LINUX_EXECUTABLE);
  if (auto tried = try_staged_version(*staged + "/" + relative, version, settings.trial_run_limit); !tried)
    return fail(tried.error());

  step(hook, "swap");
  if (target.exists) {
    if (auto swapped = exchange_paths(*staged, target.dir); !swapped)
      return fail("Failed to put the new version in place: " + swapped.error());
  } else if (::rename(staged->c_str(), target.dir.c_str()) != 0) {
    return fail("Failed to put the new version in place: " + errno_text());
  }
  staging->keep();  // now the previous version: removed at the next start
  step(hook, "installed");
  return {};
}

void remove_install_leftovers(const UpdateSettings& settings) {
  auto target = find_install_target(settings);
  if (!target) return;
  const fs::path parent = fs::path(target->dir).parent_path();
  const std::string prefix = staging_prefix(target->dir);
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
    std::error_code removed;
    fs::remove_all(it->path(), removed);
    if (removed)
      log::plain("Failed to remove " + it->path().string() + ": " + removed.message());
    else
      log::info("Removed update leftovers", {log::text("path", it->path().string())});
  }
}

std::optional<std::string> find_mount_point(std::string_view attach_output) {
  const std::string decoded = text::to_valid_utf8(attach_output);
  std::string_view rest = decoded;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // hdiutil separates its columns with tabs; a volume name may hold blanks.
    const auto tab = line.rfind('\t');
    std::string_view column = tab == std::string_view::npos ? line : line.substr(tab + 1);
    while (!column.empty() && (column.back() == ' ')) column.remove_suffix(1);
    if (column.starts_with(VOLUMES_PREFIX) && column.size() > VOLUMES_PREFIX.size()) return std::string(column);
  }
  return std::nullopt;
}

std::optional<std::string> find_attached_device(std::string_view attach_output) {
  const auto end = attach_output.find_first_of("\t \n");
  const std::string_view first = attach_output.substr(0, end);
  if (!first.starts_with("/dev/disk") || first.size() <= 9) return std::nullopt;
  return std::string(first);
}

bool has_app_extension(std::string_view file_name) {
  auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = file_name.substr(dot + 1);
  return text::is_valid_utf8(extension) && text::to_lower_ascii(extension) == "app";
}

}  // namespace pastelo
