#include "support/file_swap.hpp"
#include "support/system_error.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pastelo {

Status exchange_paths(const std::string& a, const std::string& b) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kExchange = 2;  // RENAME_EXCHANGE
  if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), kExchange) != 0) return fail(errno_text());
  return {};
#elif defined(__APPLE__)
  if (::renamex_np(a.c_str(), b.c_str(), RENAME_SWAP) != 0) return fail(errno_text());
  return {};
#else
  return fail("atomic exchange is not available on this system");
#endif
}

Result<std::string> current_executable_path() {
#ifdef __APPLE__
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> raw(size + 1, '\0');
  if (_NSGetExecutablePath(raw.data(), &size) != 0) return fail("executable path unavailable");
  char resolved[PATH_MAX];
  if (!::realpath(raw.data(), resolved)) return fail(errno_text());
  return std::string(resolved);
#else
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n < 0) return fail(errno_text());
  return std::string(buffer, static_cast<std::size_t>(n));
#endif
}

}  // namespace pastelo
