#include "commands/settings.hpp"

#include "commands/announcement.hpp"
#include "commands/codes.hpp"
#include "commands/request_id.hpp"
#include "config/store.hpp"
#include "error/catalogue.hpp"
#include "ipc/records.hpp"
#include "pastelo/build_settings.hpp"
#include "support/text.hpp"

namespace pastelo {

std::string settings_version_text() { return "v" + std::string(build::app_version); }

CommandResult get_settings_command(const GetSettingsRequest&) {
  auto id = request_id_for("get-settings");
  if (!id) return std::unexpected(id.error());
  auto config = load_config();
  if (!config) return std::unexpected(build_ipc_error(INTERNAL_ERROR_CODE, *id, config.error()));

  SettingsData data;
  data.announcement = map_announcement(config->announcement);
  data.save_path = config->save_path;
  data.version = settings_version_text();
  return success_envelope(to_json(data), get_error_message(SUCCESS_CODE, "zh"), *id);
}

CommandResult update_save_path_command(const UpdateSavePathRequest& request) {
  auto id = request_id_for("update-save-path");
  if (!id) return std::unexpected(id.error());

  const std::string save_path(text::trim(request.save_path));
  if (save_path.empty())
    return std::unexpected(build_ipc_error_with_message(MISSING_PARAMETER_CODE, *id, "请先选择保存路径"));

  auto saved = update_config([&](AppConfig& config) -> Result<ConfigChange> {
    config.save_path = save_path;
    return ConfigChange::save;
  });
  if (!saved) return std::unexpected(build_ipc_error(INTERNAL_ERROR_CODE, *id, saved.error().text));
  return success_envelope(to_json(UpdateSavePathData{save_path}), "保存路径已更新", *id);
}

}  // namespace pastelo
