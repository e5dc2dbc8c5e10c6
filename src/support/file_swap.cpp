/*
 * Swaps two paths, renames without overwriting and finds the running executable, each through the
 * platform's own call. The swap has no substitute where the system lacks it, since several steps
 * would expose a half-done state; the rename falls back to a link and an unlink.
 */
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
  // AT_FDCWD makes relative paths start at the current directory; absolute ones ignore it.
  if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), kExchange) != 0) return fail_errno("");
  return {};
#elif defined(__APPLE__)
  if (::renamex_np(a.c_str(), b.c_str(), RENAME_SWAP) != 0) return fail_errno("");
  return {};
#else
  return fail({}, "atomic exchange is not available on this system", ENOSYS);
#endif
}

// The fallback suits files only: a folder cannot be given a second hard link, so without kernel
// and file system support its rename ends in linkat's error.
Status rename_no_replace(int dir, const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (::syscall(SYS_renameat2, dir, from.c_str(), dir, to.c_str(), kNoReplace) == 0) return {};
  // Only these two numbers mean that the operation is unsupported. Others, EEXIST among them, are
  // final answers and must not reach the fallback.
  if (errno != EINVAL && errno != ENOSYS) return fail_errno("");
#elif defined(__APPLE__)
  if (::renameatx_np(dir, from.c_str(), dir, to.c_str(), RENAME_EXCL) == 0) return {};
  if (errno != ENOTSUP) return fail_errno("");
#endif
  // A file system without it: a second name (refused when TO exists), then the first goes.
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return fail_errno("");
  // Until this succeeds the file has both names, and a failure here leaves both in place.
  if (::unlinkat(dir, from.c_str(), 0) != 0) return fail_errno("");
  return {};
}

Result<std::string> current_executable_path() {
#ifdef __APPLE__
  std::uint32_t size = 0;
  // With no room given, this call only stores the needed size; the second one fills the buffer.
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> raw(size + 1, '\0');
  if (_NSGetExecutablePath(raw.data(), &size) != 0) return fail("executable path unavailable");
  char resolved[PATH_MAX];
  // The path reported by the system may contain links or "..", which realpath resolves.
  if (!::realpath(raw.data(), resolved)) return fail_errno("");
  return std::string(resolved);
#else
  char buffer[PATH_MAX];
  // readlink writes no terminating NUL, so the string below is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n < 0) return fail_errno("");
  return std::string(buffer, static_cast<std::size_t>(n));
#endif
}

}  // namespace pastelo
