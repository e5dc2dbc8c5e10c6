#include "commands/settings.hpp"

#include "config/store.hpp"
#include "error/catalogue.hpp"
#include "pastelo/build_settings.hpp"
#include "support/text.hpp"
#include "texts/user_texts.hpp"
#include "update/announcement.hpp"

namespace pastelo {

std::string settings_version_text() { return "v" + std::string(build::app_version); }

CommandResult get_settings_command(const CommandCall& call, const GetSettingsRequest&) {
  auto config = load_config();
  if (!config) return call.refuse(INTERNAL_ERROR_CODE, config.error());
  return call.succeed(to_json(SettingsData{.announcement = map_announcement(config->announcement),
                                           .save_path = config->save_path,
                                           .version = settings_version_text()}),
                      get_error_message(SUCCESS_CODE, "zh"));
}

CommandResult update_save_path_command(const CommandCall& call, const UpdateSavePathRequest& request) {
  const std::string save_path(text::trim(request.save_path));
  if (save_path.empty()) return call.refuse_saying(MISSING_PARAMETER_CODE, SAVE_PATH_MISSING_TEXT);

  auto saved = modify_config([&](AppConfig& config) -> Result<ConfigChange> {
    config.save_path = save_path;
    return ConfigChange::save;
  });
  if (!saved) return call.refuse(INTERNAL_ERROR_CODE, saved.error().text);
  return call.succeed(to_json(UpdateSavePathData{save_path}), SAVE_PATH_UPDATED_TEXT);
}

}  // namespace pastelo
