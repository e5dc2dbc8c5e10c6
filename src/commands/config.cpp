#include "commands/config.hpp"

#include "commands/codes.hpp"
#include "commands/config_data.hpp"
#include "commands/request_id.hpp"
#include "config/store.hpp"

namespace pastelo {

CommandResult load_config_command(const LoadConfigRequest&) {
  auto id = request_id_for("load-config");
  if (!id) return std::unexpected(id.error());
  auto config = load_config();
  if (!config)
    return std::unexpected(build_ipc_error_with_message(INTERNAL_ERROR_CODE, *id, "加载配置失败", config.error()));
  return success_envelope(to_json(to_config_data(*config)), "配置加载成功", *id);
}

namespace {

Result<ConfigChange> merge(const SaveConfigRequest& request, AppConfig& config) {
  if (request.locale) {
    auto normalized = normalize_locale(*request.locale);
    if (!normalized) return fail("Unsupported locale: " + *request.locale);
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

CommandResult save_config_command(const SaveConfigRequest& request) {
  auto id = request_id_for("save-config");
  if (!id) return std::unexpected(id.error());
  auto saved = update_config([&](AppConfig& config) { return merge(request, config); });
  if (saved) return success_envelope(to_json(to_config_data(*saved)), "配置保存成功", *id);

  const ConfigUpdateFailure& failure = saved.error();
  switch (failure.stage) {
    case ConfigUpdateFailure::Stage::load:
      return std::unexpected(build_ipc_error_with_message(INTERNAL_ERROR_CODE, *id, "加载现有配置失败", failure.text));
    case ConfigUpdateFailure::Stage::change:
      return std::unexpected(build_ipc_error_with_message(INVALID_PARAMETER_CODE, *id, "不支持的语言", failure.text));
    case ConfigUpdateFailure::Stage::save: break;
  }
  return std::unexpected(build_ipc_error_with_message(INTERNAL_ERROR_CODE, *id, "保存配置失败", failure.text));
}

}  // namespace pastelo
