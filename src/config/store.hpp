#pragma once
// The configuration store. Every load–change–save sequence of the program runs through
// modify_config, under one store-wide lock that also excludes other processes (see
// config_file.hpp), so concurrent commands, checks and instances never lose each other's
// changes. load_config and save_config take the same lock.
#include <functional>
#include <optional>
#include <string>

#include "config/app_config.hpp"
#include "support/result.hpp"

namespace pastelo {

[[nodiscard]] Result<AppConfig> load_config();
[[nodiscard]] Status save_config(const AppConfig& config);
std::optional<std::string> get_default_download_dir();

// The stored language ("zh-CN" or "en-US"), as load_config gives it; none when none is
// stored, there is no configuration file yet (none is created) or it cannot be loaded.
std::optional<std::string> stored_locale();

// The file text exactly as save_config writes it.
std::string serialize_config(const AppConfig& config);

struct ConfigChangeFailure {
  enum class Stage { load, change, save };
  Stage stage;
  std::string text;
};

// What a change function decides: save the changed record, or leave the file alone.
enum class ConfigChange { keep, save };

// Loads, applies `change` and (when asked) saves, all under the store-wide lock.
// A change function returning an error text stops before saving (Stage::change).
// Returns the record as loaded-and-changed (as saved when saved).
[[nodiscard]] std::expected<AppConfig, ConfigChangeFailure> modify_config(
    const std::function<Result<ConfigChange>(AppConfig&)>& change);

}  // namespace pastelo
