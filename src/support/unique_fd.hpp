#pragma once
// An owned file descriptor: closed once, by its owner, whatever path the code takes.
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

#include "support/result.hpp"

namespace pastelo {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  // Closes the current descriptor (errors ignored) and owns `fd` instead.
  void reset(int fd = -1);

  // Reads what is there, up to the buffer's size, resuming after interruptions; 0 at the
  // end of the file; the error text is the operating system's.
  [[nodiscard]] Result<std::size_t> read_some(std::span<char> buffer) const;
  // Writes every byte, resuming after interruptions and short writes; the error text is
  // the operating system's.
  [[nodiscard]] Status write_all(std::string_view data) const;
  // Closes now and reports a failure (a delayed write error surfaces here).
  [[nodiscard]] Status close();

 private:
  int fd_ = -1;
};

}  // namespace pastelo
