#pragma once
// A user's desktop finds an installed program through links under the user's own folders:
//   ~/.local/bin/pastelo-app                                      -> DIR/bin/pastelo-app
//   DATA/applications/com.norvale.pastelo-app.desktop             -> DIR/share/applications/...
//   DATA/icons/hicolor/NxN/apps/com.norvale.pastelo-app.png       -> DIR/share/icons/hicolor/... (each size)
//   DATA/metainfo/com.norvale.pastelo-app.metainfo.xml            -> DIR/share/metainfo/...
// (DATA: $XDG_DATA_HOME, else ~/.local/share.) Links, not copies: an update swaps DIR for the
// new version and the links lead to its files at once; and a link is its own proof of
// ownership: the uninstaller removes a link only when it leads into the installation it
// removes.
#include <string>
#include <vector>

#include "support/result.hpp"

namespace pastelo {

struct UserDirs {
  std::string bin_dir;   // ~/.local/bin
  std::string data_dir;  // $XDG_DATA_HOME (when absolute), else ~/.local/share
};

// From HOME (else the user database) and XDG_DATA_HOME; an error text when the home folder
// is unknown.
[[nodiscard]] Result<UserDirs> user_dirs();

struct IntegrationLink {
  std::string path;      // where the link lies
  std::string relative;  // what it leads to, inside the installation: "bin/pastelo-app"
};

// Every link an installation may have, whether or not its file exists in it.
[[nodiscard]] std::vector<IntegrationLink> integration_links(const UserDirs& dirs);

enum class LinkPlace {
  empty,       // nothing there
  this_one,    // a link to `installed_dir`/relative
  stale,       // a link to the same file of another Pastelo installation, or to nothing at all
  in_the_way,  // anything else: a file, a folder, a link elsewhere
};

// What lies at the link's place, seen from the installation at `installed_dir` (a real path).
[[nodiscard]] LinkPlace inspect_link(const IntegrationLink& link, const std::string& installed_dir);

struct Integrated {
  std::vector<std::string> linked;  // link paths made or already right
};

// Checked before anything is installed: no link place holds something in the way, and the
// folders the links go into can be made. Error text (shown to the user) otherwise.
[[nodiscard]] Status check_integration_possible(const UserDirs& dirs, const std::string& installed_dir);

// Makes the links for every file the installation has (a stale link is replaced in one
// step, a right one kept); the folders are made as needed. On an error, the links and
// folders made by this call are removed again.
[[nodiscard]] Result<Integrated> integrate(const UserDirs& dirs, const std::string& installed_dir);

}  // namespace pastelo
