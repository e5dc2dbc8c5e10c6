/*
 * Puts a release image under a parent folder and links it into the user's desktop. install_image
 * checks the parent as text, makes it, resolves it to a real path and looks at what stands there
 * and at the link places; only then does install_update place the files and integrate make the
 * links. MadeFolders remembers the new folders on the way: a refusal undoes them, and keep lets go
 * of them once the links stand.
 */
#include "installer/first_install.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "config/path.hpp"
#include "installer/made_folders.hpp"
#include "support/remove_tree.hpp"
#include "support/system_error.hpp"
#include "update/install.hpp"
#include "update/installation.hpp"

namespace pastelo {

namespace {

constexpr std::string_view CANNOT_INSTALL = "Cannot install: ";
constexpr std::string_view CANNOT_UPDATE = "Cannot update: ";

// A read-only file system counts as well, since the advice to choose another folder fits it.
bool is_permission_error(int error) { return error == EACCES || error == EPERM || error == EROFS; }

std::string no_permission_text(const std::string& folder) {
  return std::string(CANNOT_INSTALL) + "no permission to write in " + folder +
         "; choose a folder you own with PASTELO_PREFIX";
}

// The update's refusals speak of updating; here the same checks refuse an installation.
std::string as_install_error(const std::string& text) {
  // "Cannot update: X" becomes "Cannot install: X"; a text without that opening is kept whole
  // behind the new one.
  if (text.starts_with(CANNOT_UPDATE)) return std::string(CANNOT_INSTALL) + text.substr(CANNOT_UPDATE.size());
  return std::string(CANNOT_INSTALL) + text;
}

}  // namespace

Result<std::string> default_install_parent() {
  const auto home = home_directory();
  if (!home || !home->starts_with('/'))
    return fail(std::string(CANNOT_INSTALL) + "the home folder is unknown (HOME is not set)");
  return *home + "/.local/opt";
}

Result<ImageInstalled> install_image(const ImageInstall& request) {
  if (!request.parent.starts_with('/'))
    return fail(std::string(CANNOT_INSTALL) + "the folder " + request.parent + " is not an absolute path");
  // The path goes into error texts that promise to be one line.
  if (request.parent.find_first_of("\n\r") != std::string::npos)
    return fail(std::string(CANNOT_INSTALL) + "the folder's name holds a line break");

  MadeFolders folders;
  if (auto made = folders.make(request.parent); !made)
    return fail(std::string(CANNOT_INSTALL) + "cannot make the folder " + made.error().text +
                "; choose a folder you own with PASTELO_PREFIX");
  // Used once the parent has been made, so that a refusal leaves no empty folders behind.
  auto refuse = [&](std::string text) -> Result<ImageInstalled> {
    folders.undo();
    return fail(std::move(text));
  };

  char resolved[PATH_MAX];
  // realpath fails on a missing path, so this has to follow the making of the folders.
  // inspect_link also needs the real path to recognise its links.
  if (!::realpath(request.parent.c_str(), resolved))
    return refuse(std::string(CANNOT_INSTALL) + request.parent + ": " + errno_text());
  const std::string parent(resolved);
  struct stat st {};
  if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return refuse(std::string(CANNOT_INSTALL) + parent + " is not a folder");
  const std::string dir = parent + "/" + std::string(INSTALLATION_NAME);

  InstallTarget target{dir, dir + "/" + std::string(INSTALLED_EXECUTABLE), true};
  // lstat does not follow a link, so a link that leads nowhere still counts as something at the
  // place and goes through check_installation.
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return refuse(std::string(CANNOT_INSTALL) + dir + ": " + errno_text());
    target.exists = false;
  } else if (auto installation = check_installation(dir); !installation) {
    return refuse(std::string(CANNOT_INSTALL) + dir + " holds something that is not a Pastelo installation (" +
                  installation.error().text + "); move it away or choose another folder with PASTELO_PREFIX");
  }
  // The new version is staged and renamed in the parent, so that is the folder that must be
  // writable.
  if (::access(parent.c_str(), W_OK) != 0)
    return refuse(is_permission_error(errno) ? no_permission_text(parent)
                                             : std::string(CANNOT_INSTALL) + parent + ": " + errno_text());
  // Asked before install_update, while a blocked link place can still be refused without any files
  // to take back.
  if (auto possible = check_integration_possible(request.dirs, dir); !possible) return refuse(possible.error().text);

  UpdateSettings settings = request.settings;
  settings.platform = "linux";
  if (auto installed = install_update(settings, target, request.image, settings.app_version); !installed)
    return refuse(as_install_error(installed.error().text));

  auto linked = integrate(request.dirs, dir);
  if (!linked) {
    // A first installation the desktop cannot find is taken back whole; a replaced one
    // keeps the links it had, which now lead to the new version.
    if (!target.exists) {
      (void)remove_tree(dir);
      // The tree has to go first, because undo removes only folders that are empty.
      folders.undo();
    }
    return fail(std::string(CANNOT_INSTALL) + linked.error().text);
  }
  folders.keep();
  // The emptied staging folder, or the previous version when no program runs from it.
  remove_install_leftovers_beside(dir);
  return ImageInstalled{dir, target.exists, std::move(linked->linked)};
}

}  // namespace pastelo
