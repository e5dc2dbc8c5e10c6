/*
 * Holds the in-memory form of config.json, which the store fills key by key, repairs with
 * migrate() and writes back.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pastelo {

struct AnnouncementConfig {
  std::string text;
  std::optional<std::string> detail;
  std::optional<std::string> link_text;
  std::optional<std::string> link_url;
  friend bool operator==(const AnnouncementConfig&, const AnnouncementConfig&) = default;
};

struct AppConfig {
  // A file without this key also gets 1, as the reader starts from these initialisers; it takes a
  // stored 0 to give migrate() work here.
  std::uint32_t config_version = 1;
  // Must match default_last_style(): this value covers a missing key, that one an empty string.
  std::string last_style = "crayon";
  std::optional<std::string> locale;
  std::optional<std::string> save_path;
  std::optional<AnnouncementConfig> announcement;
  std::optional<std::string> last_known_version;
  std::optional<std::vector<std::string>> last_known_changelog;
  std::optional<std::string> last_update_check;
  std::optional<std::string> dismissed_version;
  std::optional<bool> changelog_shown;
  std::optional<bool> last_known_force;

  // config_version 0 becomes 1; an empty last_style becomes the default.
  void migrate();
  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

std::string default_last_style();

// "zh-CN", "en-US" or none.
std::optional<std::string> normalize_locale(std::string_view text);

}  // namespace pastelo
