#pragma once
#include "commands/call.hpp"
#include "commands/requests.hpp"

namespace pastelo {

// Async. Opens the folder picker on the main thread and waits on this worker for its one
// answer; a cancel (or a picker that goes away without answering) gives an empty path.
[[nodiscard]] CommandResult select_folder_command(const CommandCall& call, const SelectFolderRequest& request);

}  // namespace pastelo
