#pragma once
// The Linux desktop entry names the program and its icon by absolute path, written for the
// folder the update image was packed from. After an update it must name the folder the
// copy is installed in, or the desktop's menu starts nothing.
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pastelo {

inline constexpr std::string_view DESKTOP_ENTRY_PATH = "share/applications/com.norvale.pastelo-app.desktop";

// Rewrites `staged_dir`/DESKTOP_ENTRY_PATH, read and written without following a link at any
// component, so that it starts `installed_dir`/bin/pastelo-app: the program of the main
// group's Exec= and of each action's Exec= that names the packed program (their arguments
// and field codes kept as written), TryExec=, and an Icon= under the packed folder. The
// packed folder is the one the main group's Exec= names. An image without an entry, an
// entry behind a link, or one whose Exec= is not the program, is left as it is.
[[nodiscard]] Status point_desktop_entry_at(const std::string& staged_dir, const std::string& installed_dir);

// The Exec= program argument that starts `program`, as written in the file: quoted and
// escaped when the path needs it, a literal % written %%.
[[nodiscard]] std::string desktop_exec_value(std::string_view program);

}  // namespace pastelo
