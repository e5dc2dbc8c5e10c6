#include "commands/config.hpp"

#include "commands/config_data.hpp"
#include "config/store.hpp"
#include "error/codes.hpp"
#include "texts/user_texts.hpp"

namespace pastelo {

Reply<ConfigData> load_config_command(const CommandCall& call, const LoadConfigRequest&) {
  auto config = load_config();
  if (!config) return call.refuse_saying(ErrorCode::internal_error, CONFIG_LOAD_FAILED_TEXT, config.error().text);
  call.know_stored_locale(config->locale);
  return call.succeed(to_config_data(*config), CONFIG_LOADED_TEXT);
}

namespace {

// The request's own refusal, told apart from the store's failures.
enum class SaveConfigRefusal { unsupported_locale };
std::string_view error_kind_name(SaveConfigRefusal) { return "SaveConfigRefusal::unsupported_locale"; }

Result<ConfigChange> merge(const SaveConfigRequest& request, AppConfig& config) {
  if (request.locale) {
    auto normalized = normalize_locale(*request.locale);
    if (!normalized) return fail(SaveConfigRefusal::unsupported_locale, "Unsupported locale: " + *request.locale);
    config.locale = std::move(*normalized);
  }
  if (request.save_path) config.save_path = *request.save_path;
  if (request.dismissed_version) config.dismissed_version = *request.dismissed_version;
  if (request.clear_post_update_changelog.value_or(false)) {
    config.last_known_version.reset();
    config.last_known_changelog.reset();
    // Kept as a mark: the next fetch stores the running version again, and without it the
    // notes the user just closed would be due once more.
    config.changelog_shown = true;
  }
  return ConfigChange::save;
}

}  // namespace

Reply<ConfigData> save_config_command(const CommandCall& call, const SaveConfigRequest& request) {
  auto saved = modify_config([&](AppConfig& config) { return merge(request, config); });
  if (saved) {
    // Said in the language as saved: a change of language answers in the new one.
    call.know_stored_locale(saved->locale);
    return call.succeed(to_config_data(*saved), CONFIG_SAVED_TEXT);
  }

  const Error& failure = saved.error();
  if (failure.kind == SaveConfigRefusal::unsupported_locale)
    return call.refuse_saying(ErrorCode::invalid_parameter, LOCALE_UNSUPPORTED_TEXT, failure.text);
  if (failure.kind == ConfigError::write)
    return call.refuse_saying(ErrorCode::internal_error, CONFIG_SAVE_FAILED_TEXT, failure.text);
  return call.refuse_saying(ErrorCode::internal_error, CONFIG_EXISTING_LOAD_FAILED_TEXT, failure.text);
}

}  // namespace pastelo
