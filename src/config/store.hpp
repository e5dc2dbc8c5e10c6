#pragma once
// The configuration store. Every load–change–save sequence of the program runs through
// modify_config, under one store-wide lock that also excludes other processes (see
// config_file.hpp), so concurrent commands, checks and instances never lose each other's
// changes. load_config and save_config take the same lock.
#include <functional>
#include <optional>
#include <string>

#include "config/app_config.hpp"
#include "config/config_error.hpp"
#include "support/result.hpp"

namespace pastelo {

// Errors have a ConfigError kind. Loading can write: a failure to, ConfigError::write_back.
[[nodiscard]] Result<AppConfig> load_config();
// Fails with ConfigError::write, or the lock's and the folder's kinds.
[[nodiscard]] Status save_config(const AppConfig& config);
std::optional<std::string> get_default_download_dir();

// The stored language ("zh-CN" or "en-US"), as load_config gives it; none when none is
// stored, there is no configuration file yet (none is created) or it cannot be loaded.
std::optional<std::string> stored_locale();

// The file text exactly as save_config writes it.
std::string serialize_config(const AppConfig& config);

// What a change function decides: save the changed record, or leave the file alone.
enum class ConfigChange { keep, save };

// Loads, applies `change` and (when asked) saves, all under the store-wide lock.
// Returns the record as loaded-and-changed (as saved when saved). A change function's error
// stops before saving and comes back as it is, kind and all; only the final save fails with
// ConfigError::write, so a caller tells "could not load" from "could not save" by the kind.
[[nodiscard]] Result<AppConfig> modify_config(const std::function<Result<ConfigChange>(AppConfig&)>& change);

}  // namespace pastelo
