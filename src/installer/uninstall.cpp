/*
 * Removes the installation that a given executable belongs to, with its links, what updates left
 * beside it and, on request, the settings. uninstall first finds and checks the folder, takes the
 * lock that updates use, and makes sure no program runs from it; any failure up to there is an
 * error with nothing removed. Renaming the folder aside is the turning point: later problems no
 * longer stop the work but become lines of the report or its failure text. The links have to be
 * sorted before that rename, as they are judged against the installation in its place.
 */
#include "installer/uninstall.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "config/config_file.hpp"
#include "config/path.hpp"
#include "support/lock_file.hpp"
#include "support/owned.hpp"
#include "support/private_dir.hpp"
#include "support/remove_tree.hpp"
#include "support/running_programs.hpp"
#include "support/system_error.hpp"
#include "support/unique_fd.hpp"
#include "update/installation.hpp"

namespace pastelo {

namespace fs = std::filesystem;

namespace {

// The names an update uses beside the installation NAME (update/install.hpp): its lock and
// its staged copies, which hold the previous version after an update.
std::string update_lock_name(const std::string& name) { return "." + name + "-update.lock"; }
// The dash at the end matters: .pastelo-update- does not match .pastelo-update.lock, so clearing
// the staged copies passes the lock by.
std::string update_staging_prefix(const std::string& name) { return "." + name + "-update-"; }
std::string uninstall_prefix(const std::string& name) { return "." + name + "-uninstall-"; }
// Another updater or clean-up holds the installation for a moment at most.
constexpr auto LOCK_PATIENCE = std::chrono::seconds(5);

const std::string NOTHING_REMOVED = "; nothing was removed";
// Only for failures before the installation is renamed away, since the text promises that nothing
// was removed.
std::string cannot(const std::string& why) { return "Cannot uninstall: " + why + NOTHING_REMOVED; }

// The installation the program at `executable` belongs to: DIR of DIR/bin/pastelo-app.
Result<std::string> installation_of(const std::string& executable) {
  char resolved[PATH_MAX];
  // Resolving links first lets a start through ~/.local/bin/pastelo-app lead to the real file in
  // the installation.
  if (executable.empty() || !::realpath(executable.c_str(), resolved))
    return fail(cannot("the location of this copy of Pastelo is unknown"));
  const fs::path real(resolved);
  const fs::path dir = real.parent_path().parent_path();
  // /home/u/.local/opt/pastelo/bin/pastelo-app gives /home/u/.local/opt/pastelo. A program at
  // /bin/pastelo-app would give the root folder, which is refused here before anything looks at it
  // as an installation.
  if (real.filename() != "pastelo-app" || real.parent_path().filename() != "bin" || dir == dir.root_path())
    return fail(cannot("this copy of Pastelo (" + real.string() +
                       ") was not installed: it is not in an installation's bin folder"));
  if (auto installation = check_installation(dir.string()); !installation)
    return fail(cannot("this copy of Pastelo (" + real.string() + ") was not installed: " + dir.string() +
                       " is not a Pastelo installation (" + installation.error().text + ")"));
  return dir.string();
}

Status writable(const std::string& folder) {
  if (::access(folder.c_str(), W_OK) == 0) return {};
  if (errno == EACCES || errno == EPERM || errno == EROFS)
    return fail(cannot("no permission to write in " + folder + "; run it as the owner of " + folder));
  return fail(cannot(folder + ": " + errno_text()));
}

// Decides the wording of the report and how far up empty folders are removed.
enum class LinkKind { command, menu_entry, icon, metadata };
LinkKind kind_of(const IntegrationLink& link) {
  if (link.relative.starts_with("bin/")) return LinkKind::command;
  if (link.relative.starts_with("share/applications/")) return LinkKind::menu_entry;
  if (link.relative.starts_with("share/icons/")) return LinkKind::icon;
  // What is left in the table of links is the metainfo file. A new sort of link would be reported
  // as metadata until it gets its own prefix above.
  return LinkKind::metadata;
}

// Removes the store's own files from the settings folder, then the folder when nothing else
// is in it. A link at the folder's place is not followed.
std::string remove_settings(const std::string& dir) {
  // The listing, the file checks and the deletions all go through this descriptor, so they stay
  // with the same folder even if its path is replaced meanwhile.
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return "No settings to remove in " + dir;
    return "Left the settings in " + dir + " alone: " + (errno == ELOOP ? "the folder is a link" : errno_text());
  }
  // closedir also closes the descriptor it was given, so the listing gets a duplicate and fd stays
  // open for the deletions.
  Owned<DIR, ::closedir> listing(::fdopendir(::dup(fd.get())));
  if (!listing) return "Left the settings in " + dir + " alone: " + errno_text();
  // Names are gathered first and deleted after the listing, as deleting while reading could affect
  // what readdir returns.
  std::vector<std::string> ours;
  bool others = false;
  while (const dirent* e = ::readdir(listing.get())) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // A link with a store file's name is removed itself, not what it leads to. A folder with such
    // a name counts as someone else's and keeps the settings folder in place.
    if (is_store_file_name(name) && ::fstatat(fd.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(st.st_mode))
      ours.emplace_back(name);
    else
      others = true;
  }
  for (const auto& name : ours)
    if (::unlinkat(fd.get(), name.c_str(), 0) != 0 && errno != ENOENT)
      return "Could not remove all of your settings in " + dir + ": " + name + ": " + errno_text();
  if (others) return "Removed your settings from " + dir + " (other files there were left alone)";
  fd.reset();
  // The two texts differ on purpose: "from" means the settings went but the folder could not be
  // removed, the path in brackets means the folder went too.
  if (::rmdir(dir.c_str()) != 0 && errno != ENOENT) return "Removed your settings from " + dir;
  return "Removed your settings (" + dir + ")";
}

// Folders left empty, from `folder` up to `stop` (not itself): those the installer made.
void remove_empty_folders(fs::path folder, const fs::path& stop) {
  // Ends at the first folder that rmdir refuses, usually because something is still in it. The
  // prefix test keeps the climb from going on to the root when folder does not lie below stop.
  for (; folder != stop && folder.string().starts_with(stop.string() + "/"); folder = folder.parent_path())
    if (::rmdir(folder.c_str()) != 0) return;
}

}  // namespace

Result<Uninstalled> uninstall(const UninstallRequest& request) {
  auto found = installation_of(request.executable);
  if (!found) return fail(found.error());
  const std::string dir = *found;
  const std::string parent = fs::path(dir).parent_path().string();
  const std::string name = fs::path(dir).filename().string();

  if (auto ok = writable(parent); !ok) return fail(ok.error());
  // Moving a folder to another parent rewrites its ".." entry, so the folder itself must be
  // writable and not only its parent.
  if (auto ok = writable(dir); !ok) return fail(ok.error());
  auto lock = LockFile::acquire(parent, update_lock_name(name), LOCK_PATIENCE);
  if (!lock) return fail(cannot("the installation cannot be locked: " + lock.error().text));
  // A result without a lock is not an error: someone else still held it when the five seconds were
  // over.
  if (!*lock) return fail(cannot("another running Pastelo is updating this copy; try again when it has finished"));
  // Asked under the lock, so no update can swap the folder during the check. This process is left
  // out, as it may itself run from the installation.
  if (auto pid = program_running_from(dir, CountingSelf::no))
    return fail(cannot("Pastelo is running from " + dir + " (process " + std::to_string(*pid) +
                       "); quit it from its tray menu and try again"));

  // Which links are this installation's, read while it is still in place.
  std::vector<IntegrationLink> ours, others;
  for (const auto& link : integration_links(request.dirs)) {
    // After the move, the real path of the installation's files could no longer be found, and a
    // link spelled through another folder would not be recognised as ours.
    switch (inspect_link(link, dir)) {
      case LinkPlace::this_one: ours.push_back(link); break;
      case LinkPlace::empty: break;
      // Stale links and things in the way both end here: they are reported and left alone.
      default: others.push_back(link);
    }
  }

  // The installation leaves its place in one step.
  auto away = PrivateDir::create(parent, uninstall_prefix(name));
  // Made in the same parent, so the rename below does not have to cross file systems.
  if (!away) return fail(cannot("no room beside " + dir + ": " + away.error().text));
  const std::string moved = away->path() + "/" + name;
  if (::rename(dir.c_str(), moved.c_str()) != 0) return fail(cannot(dir + " cannot be moved: " + errno_text()));

  Uninstalled done;
  done.lines.push_back("Removed Pastelo " + request.version + " from " + dir);
  int icons = 0;
  for (const auto& link : ours) {
    // A link that is already gone counts as removed.
    if (::unlink(link.path.c_str()) != 0 && errno != ENOENT) {
      done.lines.push_back("Could not remove " + link.path + ": " + errno_text());
      continue;
    }
    const fs::path folder = fs::path(link.path).parent_path();
    // For the command only ~/.local/bin itself may go, as its parent is the stop. For an icon the
    // climb can take apps, 48x48, hicolor and icons, but not the data folder.
    remove_empty_folders(folder,
                         kind_of(link) == LinkKind::command ? folder.parent_path() : fs::path(request.dirs.data_dir));
    switch (kind_of(link)) {
      case LinkKind::command: done.lines.push_back("Removed the command " + link.path); break;
      case LinkKind::menu_entry: done.lines.push_back("Removed the menu entry " + link.path); break;
      // Only counted, so that the sizes share one line in the report.
      case LinkKind::icon: ++icons; break;
      case LinkKind::metadata: done.lines.push_back("Removed the AppStream metadata " + link.path); break;
    }
  }
  if (icons > 0)
    done.lines.push_back("Removed the icon (" + std::to_string(icons) + " sizes) from " + request.dirs.data_dir +
                         "/icons/hicolor");
  for (const auto& link : others)
    done.lines.push_back("Left " + link.path + " alone: it is not a link to this installation");

  // The links are gone by now, so a failure here is recorded and the rest of the work goes on.
  if (auto removed = remove_tree(moved); !removed) {
    away->keep();  // marked as ours: the next uninstall or install beside it removes the rest
    done.failure = "Could not remove all of " + dir + " (what is left is in " + away->path() + "): " + removed.error().text;
  } else {
    away->remove();
    (void)remove_abandoned_private_dirs(parent, uninstall_prefix(name));  // an earlier one's rest
  }

  // A staged copy may hold the previous version with a program still running from it; this tells
  // the clean-up so.
  const auto in_use = [](const std::string& path) { return program_running_from(path, CountingSelf::no).has_value(); };
  const auto leftovers = remove_abandoned_private_dirs(parent, update_staging_prefix(name), in_use);
  if (!leftovers.removed.empty())
    done.lines.push_back("Removed " + std::to_string(leftovers.removed.size()) +
                         (leftovers.removed.size() == 1 ? " earlier version" : " earlier versions") +
                         " that updates left beside it");
  for (const auto& failure : leftovers.failed) done.lines.push_back("Could not remove " + failure);
  // The default parent, made by the installer, when nothing else is in it.
  lock->reset();
  // rmdir refuses a folder that still holds something, so other programs in ~/.local/opt are not
  // touched. Any other parent was the user's choice and stays.
  if (const auto home = home_directory(); home && parent == *home + "/.local/opt") ::rmdir(parent.c_str());

  // Without purge the settings are mentioned only when something is at their place; a missing
  // folder adds no line.
  if (request.config_dir.empty())
    done.lines.push_back("Your settings were left alone: their folder is unknown");
  else if (request.purge)
    done.lines.push_back(remove_settings(request.config_dir));
  else if (struct stat st{}; ::lstat(request.config_dir.c_str(), &st) == 0)
    done.lines.push_back("Kept your settings in " + request.config_dir + "; delete that folder to remove them too");
  return done;
}

}  // namespace pastelo
