#pragma once
// Removing the installation the running program belongs to, for `pastelo-app --uninstall`:
// the installed folder, its links under the user's folders (installer/integration.hpp), the
// earlier versions updates left beside it, and with `purge` the user's settings too.
//
// Only what is provably Pastelo's goes: the folder only when it holds the installation
// marker (update/installation.hpp) and the running program is its bin/pastelo-app; a link
// only when it leads into that folder; a hidden folder beside it only when an update of
// Pastelo made it (its marker) and nothing runs from it; in the settings folder only the
// store's own files. Before anything is removed it is refused, with nothing touched, when
// this copy is not an installation, when another copy is updating it, when a program still
// runs from it, or when the folders cannot be written.
//
// The installation leaves its place in one step (renamed into a private folder beside it,
// then removed there), so the place holds the whole installation or nothing.
#include <optional>
#include <string>
#include <vector>

#include "installer/integration.hpp"
#include "support/result.hpp"

namespace pastelo {

struct UninstallRequest {
  std::string executable;  // the running program, as started (a launcher link is followed)
  std::string version;     // its version, for the report
  UserDirs dirs;
  std::string config_dir;  // where the settings live ("" when unknown)
  bool purge = false;      // remove the settings too
};

struct Uninstalled {
  std::vector<std::string> lines;  // what was removed, kept and left alone, one line each
  // A removal that failed once the installation had left its place: what is left and why.
  std::optional<std::string> failure;
};

// Error text (one line, shown to the user) when it was refused and nothing was removed.
[[nodiscard]] Result<Uninstalled> uninstall(const UninstallRequest& request);

}  // namespace pastelo
