#pragma once
// load_config_command and save_config_command, answered on the main thread.
#include "commands/command.hpp"
#include "commands/requests.hpp"

namespace pastelo {

CommandResult load_config_command(const LoadConfigRequest& request);

// Merges the given fields into the stored record under the store's lock. An unsupported
// locale refuses the whole request and writes nothing.
CommandResult save_config_command(const SaveConfigRequest& request);

}  // namespace pastelo
