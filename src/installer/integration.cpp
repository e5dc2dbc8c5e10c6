/*
 * Works out where a user's links belong, judges what lies at each place and makes the links.
 * integration_links is the one table of places; check_integration_possible and integrate both walk
 * it and ask inspect_link about each entry. The check only reads and belongs before the
 * installation's files are placed. integrate needs those files, since it links only what it finds
 * there, and it inspects each place again because it may have changed in the meantime.
 */
#include "installer/integration.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "config/path.hpp"
#include "installer/made_folders.hpp"
#include "support/system_error.hpp"
#include "update/installation.hpp"

namespace pastelo {

namespace fs = std::filesystem;

namespace {

// Part of the file names on both sides, the link and the file inside the installation, so it can
// change only together with the files a release carries.
constexpr std::string_view APP_ID = "com.norvale.pastelo-app";
constexpr int ICON_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256};

std::optional<std::string> real_path(const std::string& path) {
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return std::nullopt;
  return std::string(resolved);
}

// A link that leads nowhere exists here, while real_path gives nothing for it.
bool exists_no_follow(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The nearest folder of `path` (itself or above) that exists.
fs::path nearest_existing(fs::path path) {
  std::error_code ec;
  // symlink_status does not follow links, so the climb stops at a dangling link, where the folder
  // could not be made. Without the root test it would never end, as the root is its own parent.
  while (!path.empty() && path != path.root_path() && !fs::exists(fs::symlink_status(path, ec)))
    path = path.parent_path();
  return path;
}

}  // namespace

Result<UserDirs> user_dirs() {
  const auto home = home_directory();
  if (!home || !home->starts_with('/')) return fail("the home folder is unknown (HOME is not set)");
  UserDirs dirs;
  dirs.bin_dir = *home + "/.local/bin";
  const char* data = std::getenv("XDG_DATA_HOME");
  // Unset, empty and relative values all fall back to the folder under home, so the link paths are
  // absolute whatever the variable holds.
  dirs.data_dir = data && *data == '/' ? std::string(data) : *home + "/.local/share";
  return dirs;
}

std::vector<IntegrationLink> integration_links(const UserDirs& dirs) {
  const std::string id(APP_ID);
  std::vector<IntegrationLink> links = {
      {dirs.bin_dir + "/pastelo-app", std::string(INSTALLED_EXECUTABLE)},
      {dirs.data_dir + "/applications/" + id + ".desktop", "share/applications/" + id + ".desktop"},
  };
  for (int size : ICON_SIZES) {
    // The same piece serves both sides: size 48 gives icons/hicolor/48x48/apps/ below the data
    // folder and below share/ in the installation.
    const std::string folder = "icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/";
    links.push_back({dirs.data_dir + "/" + folder + id + ".png", "share/" + folder + id + ".png"});
  }
  links.push_back({dirs.data_dir + "/metainfo/" + id + ".metainfo.xml", "share/metainfo/" + id + ".metainfo.xml"});
  return links;
}

// Goes from the cheap test to the costly one: is it a link, does its text name our file, does it
// reach our file by another way, does it have the shape of a link to another installation. What
// passes none of these is in the way and is never replaced.
LinkPlace inspect_link(const IntegrationLink& link, const std::string& installed_dir) {
  struct stat st {};
  // Any error but ENOENT, such as a file where a folder should be, means the place cannot be used,
  // so it is not taken for empty.
  if (::lstat(link.path.c_str(), &st) != 0) return errno == ENOENT ? LinkPlace::empty : LinkPlace::in_the_way;
  if (!S_ISLNK(st.st_mode)) return LinkPlace::in_the_way;
  std::error_code ec;
  fs::path target = fs::read_symlink(link.path, ec);
  if (ec) return LinkPlace::in_the_way;
  // A relative link counts from its own folder: ../opt/pastelo/bin/pastelo-app in
  // /home/u/.local/bin becomes /home/u/.local/opt/pastelo/bin/pastelo-app once normalized.
  if (target.is_relative()) target = fs::path(link.path).parent_path() / target;
  target = target.lexically_normal();
  const std::string mine = installed_dir + "/" + link.relative;
  // Compared as text first, so the link is recognised even when the installation lacks the file.
  if (target == mine) return LinkPlace::this_one;
  const auto resolved = real_path(target.string());
  // Catches a path spelled through a linked folder. The test of resolved is needed because two
  // empty optionals compare equal, and two missing files would then pass for the same one.
  if (resolved && resolved == real_path(mine)) return LinkPlace::this_one;
  // The same file of another copy, by the layout's own path below the installation.
  const std::string suffix = "/" + link.relative;
  const std::string text = target.string();
  // The slash in front keeps whole folder names: /x/mybin/pastelo-app does not end in
  // /bin/pastelo-app. A dangling link without this ending is in the way too, not stale.
  if (!text.ends_with(suffix)) return LinkPlace::in_the_way;
  if (!resolved && !exists_no_follow(text)) return LinkPlace::stale;  // leads nowhere
  // Cutting the ending off leaves the other installation's folder:
  // /opt/old/pastelo/bin/pastelo-app gives /opt/old/pastelo, which must pass as an installation.
  if (check_installation(text.substr(0, text.size() - suffix.size()))) return LinkPlace::stale;
  return LinkPlace::in_the_way;
}

Status check_integration_possible(const UserDirs& dirs, const std::string& installed_dir) {
  std::set<std::string> folders;
  for (const auto& link : integration_links(dirs)) {
    if (inspect_link(link, installed_dir) == LinkPlace::in_the_way)
      return fail("Cannot install: " + link.path +
                  " is in the way (it is not a link to Pastelo); move it away and run this again");
    folders.insert(fs::path(link.path).parent_path().string());
  }
  for (const auto& folder : folders) {
    // The folder itself may be missing. With only ~/.local/share there, the applications folder is
    // judged by whether ~/.local/share can be written.
    const fs::path existing = nearest_existing(folder);
    struct stat st {};
    // stat follows links, so a link to a folder will do, while a dangling one is refused.
    if (existing.empty() || ::stat(existing.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return fail("Cannot install: " + folder + " cannot be made (" + existing.string() + " is not a folder)");
    if (::access(existing.c_str(), W_OK) != 0)
      return fail("Cannot install: no permission to write in " + existing.string());
  }
  return {};
}

Result<Integrated> integrate(const UserDirs& dirs, const std::string& installed_dir) {
  Integrated done;
  std::vector<std::string> made;
  MadeFolders folders;
  auto give_up = [&](const std::string& why) -> Result<Integrated> {
    // The links go before the folders, which can be removed only when empty. Links that were
    // already right are not in made and stay.
    for (const auto& path : made) ::unlink(path.c_str());
    folders.undo();
    return fail(why);
  };
  for (const auto& link : integration_links(dirs)) {
    const std::string target = installed_dir + "/" + link.relative;
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // not in this version
    const LinkPlace place = inspect_link(link, installed_dir);
    if (place == LinkPlace::this_one) {
      done.linked.push_back(link.path);
      continue;
    }
    if (place == LinkPlace::in_the_way)
      return give_up("Cannot link " + link.path + ": something else is there (it is not a link to Pastelo)");
    const fs::path folder = fs::path(link.path).parent_path();
    if (auto ready = folders.make(folder.string()); !ready) return give_up("Cannot make the folder " + ready.error().text);
    if (place == LinkPlace::empty) {
      // symlink never overwrites, so something put there since the inspection makes this fail and
      // is not lost.
      if (::symlink(target.c_str(), link.path.c_str()) != 0)
        return give_up("Cannot link " + link.path + ": " + errno_text());
    } else {
      // A stale link is replaced in one step: the new one beside it, renamed over it.
      const std::string next = (folder / ("." + fs::path(link.path).filename().string() + ".pastelo-new")).string();
      ::unlink(next.c_str());
      // The unlink before it clears what an interrupted run may have left under this name, which
      // would make symlink fail.
      if (::symlink(target.c_str(), next.c_str()) != 0)
        return give_up("Cannot link " + link.path + ": " + errno_text());
      // rename replaces the link itself, not the file it leads to, so there is no moment without a
      // link.
      if (::rename(next.c_str(), link.path.c_str()) != 0) {
        // Taken before the unlink, which may change errno.
        const std::string why = errno_text();
        ::unlink(next.c_str());
        return give_up("Cannot link " + link.path + ": " + why);
      }
    }
    made.push_back(link.path);
    done.linked.push_back(link.path);
  }
  folders.keep();
  return done;
}

}  // namespace pastelo
