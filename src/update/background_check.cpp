/*
 * Hands the check to a spawned task holding its own copy of `app`; failures end in the log.
 */
#include "update/background_check.hpp"

#include "support/log.hpp"
#include "update/check.hpp"

namespace pastelo {

void start_background_update_check(const AppHandlePtr& app) {
  app->spawn([app] {
    if (auto answer = check_update(app); !answer) log::plain("Background update check failed: " + answer.error().text);
  });
}

}  // namespace pastelo
