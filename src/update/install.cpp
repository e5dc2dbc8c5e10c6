#include "update/install.hpp"

#include <dirent.h>

#include <memory>

#include "support/log.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace pastelo {

namespace {

constexpr std::string_view VOLUMES_PREFIX = "/Volumes/";
constexpr const char* APPLICATIONS_DIR = "/Applications/";

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// The first entry, in the order the file system lists them, that is an app bundle.
std::optional<std::string> find_app_bundle(const std::string& mount_point) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(mount_point.c_str()));
  if (!dir) return std::nullopt;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (has_app_extension(entry->d_name)) return std::string(entry->d_name);
  }
  return std::nullopt;
}

Result<ProgramRun> run_step(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                            bool capture = false) {
  auto run = run_program(argv, {.capture_output = capture, .time_limit = limit});
  if (run && run->timed_out)
    log::plain(argv[0] + " " + argv[1] + " did not finish within " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s; stopped");
  return run;
}

}  // namespace

std::optional<std::string> find_mount_point(std::string_view attach_output) {
  const std::string decoded = text::to_valid_utf8(attach_output);
  std::string_view rest = decoded;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    auto tokens = text::split_white_space(line);
    if (!tokens.empty() && tokens.back().starts_with(VOLUMES_PREFIX)) return std::string(tokens.back());
  }
  return std::nullopt;
}

bool has_app_extension(std::string_view file_name) {
  auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = file_name.substr(dot + 1);
  return text::is_valid_utf8(extension) && text::to_lower_ascii(extension) == "app";
}

Status detach_dmg(const std::string& mount_point, std::chrono::milliseconds limit) {
  auto run = run_step({"hdiutil", "detach", mount_point}, limit);
  if (!run) return fail("Failed to detach DMG: " + run.error());
  if (!run->succeeded) return fail("Failed to detach DMG");
  return {};
}

Status install_macos(const std::string& dmg_path, std::chrono::milliseconds limit) {
  auto attach = run_step({"hdiutil", "attach", dmg_path, "-nobrowse"}, limit, true);
  if (!attach) return fail("Failed to mount DMG: " + attach.error());
  if (!attach->succeeded) return fail("Failed to mount DMG");

  auto mount_point = find_mount_point(attach->output);
  if (!mount_point) return fail("Unable to locate DMG mount point");
  auto bundle = find_app_bundle(*mount_point);
  if (!bundle) return fail("No .app bundle found in mounted DMG");

  const std::string bundle_path = *mount_point + (mount_point->ends_with('/') ? "" : "/") + *bundle;
  auto copy = run_step({"cp", "-R", bundle_path, APPLICATIONS_DIR}, limit);
  if (!copy) return fail("Failed to copy app bundle: " + copy.error());
  if (!copy->succeeded) {
    (void)detach_dmg(*mount_point, limit);
    return fail("Failed to copy app bundle to /Applications");
  }
  return detach_dmg(*mount_point, limit);
}

}  // namespace pastelo
