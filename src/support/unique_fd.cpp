/*
 * Closes, reads and writes through the owned descriptor, turning failures into errors with the
 * system's text; interrupted reads and writes are repeated.
 */
#include "support/unique_fd.hpp"
#include "support/system_error.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pastelo {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Result<std::size_t> UniqueFd::read_some(std::span<char> buffer) const {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail_errno("");
  }
}

Status UniqueFd::write_all(std::string_view data) const {
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail_errno("");
    // Going on would repeat the same write without end, as `data` would not shrink.
    if (n == 0) return fail("write accepted no bytes");
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status UniqueFd::close() {
  // Given up before closing, so the destructor cannot close the same number again, even after a
  // reported failure.
  const int fd = std::exchange(fd_, -1);
  if (fd < 0) return {};
  // EINTR from close(2) on Linux still releases the descriptor; retrying could close another.
  if (::close(fd) != 0 && errno != EINTR) return fail_errno("");
  return {};
}

}  // namespace pastelo
