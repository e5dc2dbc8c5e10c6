/*
 * Fills gaps in a loaded record and folds locale tags into the two that the program stores.
 */
#include "config/app_config.hpp"

#include "support/text.hpp"

namespace pastelo {

std::string default_last_style() { return "crayon"; }

void AppConfig::migrate() {
  if (config_version == 0) config_version = 1;
  if (last_style.empty()) last_style = default_last_style();
}

std::optional<std::string> normalize_locale(std::string_view input) {
  std::string_view trimmed = text::trim(input);
  if (trimmed.empty()) return std::nullopt;
  std::string lower = text::to_lower_ascii(trimmed);
  // The dash matters: "ZH-Hant" becomes "zh-CN", while "zh_CN" and "zhx" give none.
  if (lower == "zh" || lower.starts_with("zh-")) return "zh-CN";
  if (lower == "en" || lower.starts_with("en-")) return "en-US";
  return std::nullopt;
}

}  // namespace pastelo
