#pragma once
// An exclusive lock between processes (and between threads, each taking its own): flock on
// a lock file that exists only while someone holds it. The holder removes the name before it
// lets go, and a taker checks that the file it locked still has the name, so the lock is
// never split between an old file and a new one.
#include <chrono>
#include <optional>
#include <string>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace pastelo {

class LockFile {
 public:
  // Takes FOLDER/NAME, trying for up to `patience`. None when someone else still holds it
  // then; an error text when the lock file cannot be made (the operating system's words).
  [[nodiscard]] static Result<std::optional<LockFile>> acquire(const std::string& folder, const std::string& name,
                                                               std::chrono::milliseconds patience);

  LockFile(LockFile&& other) noexcept = default;
  LockFile& operator=(LockFile&&) = delete;
  LockFile(const LockFile&) = delete;
  ~LockFile();

 private:
  LockFile(UniqueFd folder, UniqueFd file, std::string name)
      : folder_(std::move(folder)), file_(std::move(file)), name_(std::move(name)) {}
  UniqueFd folder_;
  UniqueFd file_;
  std::string name_;
};

}  // namespace pastelo
