/*
 * Reads the settings from the stored configuration and writes a new save path into it. Both
 * commands give the call the stored locale as soon as they have a record, before building the
 * success reply.
 */
#include "commands/settings.hpp"

#include "commands/handlers.hpp"
#include "config/store.hpp"
#include "pastelo/build_settings.hpp"
#include "support/text.hpp"
#include "texts/user_texts.hpp"
#include "update/announcement.hpp"

namespace pastelo {

std::string settings_version_text() { return "v" + std::string(build::app_version); }

Reply<SettingsData> get_settings_command(const CommandCall& call, const GetSettingsRequest&) {
  auto config = load_config();
  if (!config) return call.refuse(ErrorCode::internal_error, config.error().text);
  call.know_stored_locale(config->locale);
  return call.succeed(SettingsData{.announcement = map_announcement(config->announcement),
                                   .save_path = config->save_path,
                                   .version = settings_version_text()});
}

Reply<UpdateSavePathData> update_save_path_command(const CommandCall& call, const UpdateSavePathRequest& request) {
  // The trimmed text is both stored and returned, so the page gets the path as saved: " /a "
  // becomes "/a". Text that trims to nothing is refused before the store is touched.
  const std::string save_path(text::trim(request.save_path));
  if (save_path.empty()) return call.refuse_saying(ErrorCode::missing_parameter, SAVE_PATH_MISSING_TEXT);

  // Sets one field on the record it is handed, so the other settings keep their values.
  auto saved = modify_config([&](AppConfig& config) -> Result<ConfigChange> {
    config.save_path = save_path;
    return ConfigChange::save;
  });
  if (!saved) return call.refuse(ErrorCode::internal_error, saved.error().text);
  call.know_stored_locale(saved->locale);
  return call.succeed(UpdateSavePathData{save_path}, SAVE_PATH_UPDATED_TEXT);
}

}  // namespace pastelo
