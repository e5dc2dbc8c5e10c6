#pragma once
// The Linux desktop entry names the program and its icon by absolute path, written for the
// folder the update image was packed from. After an update it must name the folder the
// copy is installed in, or the desktop's menu starts nothing.
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pastelo {

inline constexpr std::string_view DESKTOP_ENTRY_PATH = "share/applications/com.norvale.pastelo-app.desktop";

// Rewrites `staged_dir`/DESKTOP_ENTRY_PATH so that its Exec= names `installed_dir`/bin/
// pastelo-app and an Icon= under the packed folder lies under `installed_dir` too. An image
// without an entry, or an entry that is a link or whose Exec= is not the program, is left
// as it is.
[[nodiscard]] Status point_desktop_entry_at(const std::string& staged_dir, const std::string& installed_dir);

// The Exec= value that starts `program`: quoted and escaped when the path needs it.
[[nodiscard]] std::string desktop_exec_value(std::string_view program);

}  // namespace pastelo
