#pragma once
// The two update commands. Both run on a worker thread of the async run-time (dispatch
// spawns them) and take requests with no fields.
#include "commands/command.hpp"
#include "shell/app_handle.hpp"

namespace pastelo {

CommandResult check_update_command(const AppHandlePtr& app);
CommandResult start_update_command(const AppHandlePtr& app);

}  // namespace pastelo
