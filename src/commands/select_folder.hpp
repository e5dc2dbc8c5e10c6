#pragma once
#include <string_view>

#include "commands/command.hpp"
#include "shell/app_handle.hpp"

namespace pastelo {

inline constexpr std::string_view FOLDER_PICKER_TITLE = "选择保存位置";

// Async. Opens the folder picker on the main thread and waits on this worker for its one
// answer; a cancel (or a picker that goes away without answering) gives an empty path.
CommandResult select_folder_command(const AppHandlePtr& app);

}  // namespace pastelo
