#pragma once
// The release server's manifest, update.json.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace pastelo {

struct UpdateAnnouncement {
  std::string text;
  std::optional<std::string> detail;
  std::optional<std::string> link_text;
  std::optional<std::string> link_url;
};

struct UpdateConfig {
  std::string version;
  bool force = false;
  std::vector<std::string> changelog;
  std::string download_url;
  std::string download_url_mac;
  std::optional<std::string> file_hash;
  std::optional<std::string> file_hash_mac;
  std::optional<UpdateAnnouncement> announcement;
};

// Keys in any order, unknown keys ignored, optional null = absent; a missing required key,
// a key that occurs twice in an object and a value of the wrong type are errors.
[[nodiscard]] Result<UpdateConfig> parse_update_config(std::string_view json_text);

}  // namespace pastelo
