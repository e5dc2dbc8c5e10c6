#pragma once
// The file-system side of the store: the store lock, and config.json read and replaced only
// by the lock's holder. Names are resolved inside the directory the lock opened, a link at
// them is never followed, and a FIFO there never blocks.
//
// Beside config.json: config.lock (the lock, kept for good), during a save a temporary file
// config.<12 letters or digits>.tmp, created exclusively and renamed onto config.json, and
// config.broken-<UTC time>[-N].json for each file that could not be read as a configuration.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_error.hpp"
#include "support/result.hpp"

namespace pastelo {

// Whether `name` is one the store makes in its directory: config.json, config.lock, a
// temporary file of a save, a file set aside. Removing the user's settings removes these.
[[nodiscard]] bool is_store_file_name(std::string_view name);

class ConfigFileLock {
 public:
  // Takes the in-process mutex (threads), then an exclusive flock on config.lock
  // (processes); flock belongs to an open file description, so threads need the mutex too.
  // Re-entrant on one thread: an inner holder shares the outer one's lock file, since a
  // second flock through a new descriptor would wait for ourselves.
  // Calls get_config_path (creating the directory); its error passes through. Otherwise
  // fails with ConfigError::lock.
  [[nodiscard]] static Result<ConfigFileLock> acquire();

  ConfigFileLock(ConfigFileLock&& other) noexcept = default;
  ConfigFileLock& operator=(ConfigFileLock&&) = delete;
  ~ConfigFileLock();

  // The text of config.json, or none when nothing is at that name. ConfigError::unusable
  // when the file is there and readable but its bytes cannot be a configuration (not UTF-8,
  // too large): set_aside applies. ConfigError::read otherwise (a link, a FIFO, a folder,
  // no permission): the name is not the store's to move.
  [[nodiscard]] Result<std::optional<std::string>> read() const;

  // Renames config.json to config.broken-<UTC time>.json beside it (-2, -3 ... when taken),
  // keeping it whole for the user; returns the new name. Fails with ConfigError::set_aside.
  [[nodiscard]] Result<std::string> set_aside() const;

  // Replaces config.json with `text` in one step, durably: a fresh temporary file, written
  // and synced, renamed onto config.json, then the directory synced. On failure the old
  // file stays and the temporary file is removed. Fails with ConfigError::write.
  [[nodiscard]] Status replace(std::string_view text) const;

 private:
  explicit ConfigFileLock(std::unique_lock<std::recursive_mutex> guard) : guard_(std::move(guard)) {}
  std::unique_lock<std::recursive_mutex> guard_;
};

}  // namespace pastelo
