#pragma once
// load_config_command and save_config_command, answered on the main thread.
#include "commands/call.hpp"
#include "commands/requests.hpp"

namespace pastelo {

[[nodiscard]] CommandResult load_config_command(const CommandCall& call, const LoadConfigRequest& request);

// Merges the given fields into the stored record under the store's lock. An unsupported
// locale refuses the whole request and writes nothing.
[[nodiscard]] CommandResult save_config_command(const CommandCall& call, const SaveConfigRequest& request);

}  // namespace pastelo
