#pragma once
// The two update commands. Both run on a worker thread of the async run-time (dispatch
// spawns them) and take requests with no fields.
#include "commands/call.hpp"
#include "commands/requests.hpp"

namespace pastelo {

[[nodiscard]] CommandResult check_update_command(const CommandCall& call, const CheckUpdateRequest& request);
[[nodiscard]] CommandResult start_update_command(const CommandCall& call, const StartUpdateRequest& request);

}  // namespace pastelo
