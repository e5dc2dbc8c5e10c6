#include "commands/update.hpp"

#include "commands/codes.hpp"
#include "commands/request_id.hpp"
#include "error/catalogue.hpp"
#include "ipc/records.hpp"
#include "support/log.hpp"
#include "update/check.hpp"
#include "update/download_url.hpp"
#include "update/flow.hpp"
#include "update/messages.hpp"

namespace pastelo {

CommandResult check_update_command(const AppHandlePtr& app) {
  auto id = request_id_for("check-update");
  if (!id) return std::unexpected(id.error());
  auto answer = check_update(app);
  if (!answer) {
    log::plain("Update check failed: " + answer.error());
    return std::unexpected(
        build_ipc_error_with_message(INTERNAL_ERROR_CODE, *id, UPDATE_CHECK_FAILED_TEXT, answer.error()));
  }
  return success_envelope(to_json(*answer), get_error_message(SUCCESS_CODE, "zh"), *id);
}

CommandResult start_update_command(const AppHandlePtr& app) {
  auto id = request_id_for("start-update");
  if (!id) return std::unexpected(id.error());
  auto answer = check_update(app);
  if (!answer) {
    log::plain("Update check failed before start: " + answer.error());
    return std::unexpected(
        build_ipc_error_with_message(INTERNAL_ERROR_CODE, *id, UPDATE_CHECK_FAILED_TEXT, answer.error()));
  }
  if (!answer->has_update)
    return std::unexpected(build_ipc_error_with_message(INVALID_PARAMETER_CODE, *id, "当前已是最新版本"));
  if (!answer->download_url)
    return std::unexpected(build_ipc_error_with_message(INTERNAL_ERROR_CODE, *id, UPDATE_INFO_INCOMPLETE_TEXT));
  if (!is_allowed_download_url(*answer->download_url, app->update_settings().release_server_origin))
    return std::unexpected(build_ipc_error_with_message(INVALID_PARAMETER_CODE, *id, "更新下载地址不受信任"));

  // While an update task runs, a second start starts nothing: that task is already doing
  // what was asked, and its "update-progress" events reach the page.
  std::string url = *answer->download_url;
  (void)spawn_update_flow(app, std::move(*answer), std::move(url));
  return success_envelope(to_json(StartUpdateData{true}), "已开始下载更新", *id);
}

}  // namespace pastelo
