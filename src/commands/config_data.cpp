/*
 * Copies the stored configuration field by field into the record a reply carries; a field added to
 * AppConfig stays out of replies until it is copied here too.
 */
#include "commands/config_data.hpp"

namespace pastelo {

ConfigData to_config_data(const AppConfig& config) {
  ConfigData data;
  data.changelog_shown = config.changelog_shown;
  data.config_version = static_cast<std::int64_t>(config.config_version);
  data.dismissed_version = config.dismissed_version;
  data.last_known_changelog = config.last_known_changelog;
  data.last_known_force = config.last_known_force;
  data.last_known_version = config.last_known_version;
  data.last_update_check = config.last_update_check;
  data.locale = config.locale;
  data.save_path = config.save_path;
  return data;
}

}  // namespace pastelo
