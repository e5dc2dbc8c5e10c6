#pragma once
#include "shell/app_handle.hpp"

namespace pastelo {

// The start-up check: one task on the handle's run-time that runs check_update once and
// keeps no answer (the page gets it as "update-checked").
void start_background_update_check(const AppHandlePtr& app);

}  // namespace pastelo
