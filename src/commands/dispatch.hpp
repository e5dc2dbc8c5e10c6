#pragma once
// The command handler the shell calls for every command the page sends.
#include <string_view>

#include "shell/app_handle.hpp"
#include "shell/responder.hpp"

namespace pastelo {

// Called on the main thread. `args_json` is the JSON object of named arguments
// ({"request": {...}} or {"name": "..."}). Returns false for an unknown command name
// (compared byte for byte); the shell then refuses the call itself.
bool dispatch_command(const AppHandlePtr& app, std::string_view name, std::string_view args_json,
                      const ResponderPtr& responder);

}  // namespace pastelo
