#pragma once
// load_config_command and save_config_command, answered on the main thread (bodies declared
// with every command's in commands/handlers.hpp). save_config_command merges the given
// fields into the stored record under the store's lock; an unsupported locale refuses the
// whole request and writes nothing.
#include "commands/handlers.hpp"
