/*
 * Hands a restart request straight to the shell's application handle.
 */
#include "update/restart.hpp"

namespace pastelo {

void restart_app(const AppHandlePtr& app) { app->restart(); }

}  // namespace pastelo
