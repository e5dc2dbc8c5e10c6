#pragma once
#include "shell/app_handle.hpp"

namespace pastelo {

// Asks the shell to restart the application (clean-up, same executable and arguments);
// a real shell does not come back.
void restart_app(const AppHandlePtr& app);

}  // namespace pastelo
