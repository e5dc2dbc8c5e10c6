/*
 * Checks for an update and, for the start command, hands the result to the update flow. Both
 * commands run the check themselves and log a failure before refusing the call.
 */
#include "commands/update.hpp"

#include "support/log.hpp"
#include "texts/user_texts.hpp"
#include "update/check.hpp"
#include "update/download_url.hpp"
#include "update/flow.hpp"

namespace pastelo {

Reply<CheckUpdateData> check_update_command(const CommandCall& call, const CheckUpdateRequest&) {
  auto answer = check_update(call.app());
  if (!answer) {
    log::plain("Update check failed: " + answer.error().text);
    return call.refuse_saying(ErrorCode::internal_error, UPDATE_CHECK_FAILED_TEXT, answer.error().text);
  }
  return call.succeed(std::move(*answer));
}

Reply<StartUpdateData> start_update_command(const CommandCall& call, const StartUpdateRequest&) {
  const AppHandlePtr& app = call.app();
  // The request carries no data, so the version and download url come from this new check and not
  // from the page.
  auto answer = check_update(app);
  if (!answer) {
    log::plain("Update check failed before start: " + answer.error().text);
    return call.refuse_saying(ErrorCode::internal_error, UPDATE_CHECK_FAILED_TEXT, answer.error().text);
  }
  // The order matters: the url is dereferenced below only once it is known to be present, and the
  // flow gets it only after its origin was accepted.
  if (!answer->has_update) return call.refuse_saying(ErrorCode::invalid_parameter, ALREADY_UP_TO_DATE_TEXT);
  if (!answer->download_url) return call.refuse_saying(ErrorCode::internal_error, UPDATE_INFO_INCOMPLETE_TEXT);
  if (!is_allowed_download_url(*answer->download_url, app->update_settings().release_server_origin))
    return call.refuse_saying(ErrorCode::invalid_parameter, DOWNLOAD_URL_UNTRUSTED_TEXT);

  // While an update task runs, a second start starts nothing: that task is already doing
  // what was asked, and its "update-progress" events reach the page.
  std::string url = *answer->download_url;
  (void)spawn_update_flow(app, std::move(*answer), std::move(url));
  // The flow's own result is dropped, so the answer is true also when an earlier task is still
  // running.
  return call.succeed(StartUpdateData{true}, UPDATE_STARTED_TEXT);
}

}  // namespace pastelo
