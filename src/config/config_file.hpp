#pragma once
// The file-system side of the store: the store lock, and config.json read and replaced only
// by the lock's holder. Names are resolved inside the directory the lock opened, a link at
// them is never followed, and a FIFO there never blocks.
//
// Beside config.json: config.lock (the lock, kept for good) and, during a save, a temporary
// file config.<12 letters or digits>.tmp, created exclusively and renamed onto config.json.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pastelo {

class ConfigFileLock {
 public:
  // Takes the in-process mutex (threads), then an exclusive flock on config.lock
  // (processes); flock belongs to an open file description, so threads need the mutex too.
  // Re-entrant on one thread: an inner holder shares the outer one's lock file, since a
  // second flock through a new descriptor would wait for ourselves.
  // Calls get_config_path (creating the directory); its error text passes through.
  [[nodiscard]] static Result<ConfigFileLock> acquire();

  ConfigFileLock(ConfigFileLock&& other) noexcept = default;
  ConfigFileLock& operator=(ConfigFileLock&&) = delete;
  ~ConfigFileLock();

  // The text of config.json, or none when nothing is at that name.
  [[nodiscard]] Result<std::optional<std::string>> read() const;

  // Replaces config.json with `text` in one step, durably: a fresh temporary file, written
  // and synced, renamed onto config.json, then the directory synced. On failure the old
  // file stays and the temporary file is removed.
  [[nodiscard]] Status replace(std::string_view text) const;

 private:
  explicit ConfigFileLock(std::unique_lock<std::recursive_mutex> guard) : guard_(std::move(guard)) {}
  std::unique_lock<std::recursive_mutex> guard_;
};

}  // namespace pastelo
