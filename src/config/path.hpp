#pragma once
#include <optional>
#include <string>

#include "support/result.hpp"

namespace pastelo {

// $HOME when set and not empty, else the user database entry.
std::optional<std::string> home_directory();

// The directory config.json lives in (PASTELO_CONFIG_DIR, else the platform's per-user
// folder), without creating it.
[[nodiscard]] Result<std::string> get_config_dir();

// Full path of config.json; creates the directory and its parents on every call.
[[nodiscard]] Result<std::string> get_config_path();

}  // namespace pastelo
