#pragma once
// What can go wrong in the configuration store, for callers to tell apart (the texts say
// the same in English, for logs and the envelope's "err").
#include <string_view>

namespace pastelo {

enum class ConfigError {
  folder,      // the configuration folder cannot be found or made
  lock,        // the store lock cannot be taken
  read,        // config.json is there but cannot be read: a link, a FIFO, a folder, no permission
  unusable,    // its bytes cannot be a configuration (not UTF-8, too large); the store keeps it aside
  set_aside,   // an unusable config.json cannot be kept aside
  write_back,  // loading had to write the file (first start, migration, a normalised locale) and could not
  write,       // the record cannot be saved: serialised, written to a temporary file, renamed, synced
};

inline std::string_view error_kind_name(ConfigError kind) {
  switch (kind) {
    case ConfigError::folder: return "ConfigError::folder";
    case ConfigError::lock: return "ConfigError::lock";
    case ConfigError::read: return "ConfigError::read";
    case ConfigError::unusable: return "ConfigError::unusable";
    case ConfigError::set_aside: return "ConfigError::set_aside";
    case ConfigError::write_back: return "ConfigError::write_back";
    case ConfigError::write: return "ConfigError::write";
  }
  return "ConfigError::?";
}

}  // namespace pastelo
