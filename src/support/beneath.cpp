/*
 * Opens a path below an already open folder while refusing links, ".." and absolute paths. Both
 * entry points check the path's shape with components first. open_beneath then lets the kernel
 * resolve the path in one call and falls back to the walk when the kernel lacks that call or one
 * of its flags. Failures carry an errno value, which callers can test.
 */
#include "support/beneath.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <string>
#include <vector>

#include "support/system_error.hpp"

namespace pastelo {

namespace {

// The refusal for error number `error`, which it carries for callers that tell causes apart.
std::unexpected<Error> refused(int error) {
  std::string text = error == ELOOP   ? "a link is in the way"
                     : error == EXDEV ? "the path leaves the folder"
                                      : system_error_text(error);
  return fail({}, std::move(text), error);
}

// Splits at "/" and drops empty and "." parts, so "a//./b/" gives {a, b}. A path with nothing
// left, such as ".", is an error; a successful result therefore has at least one part, which the
// walk relies on when it takes the last one.
Result<std::vector<std::string>> components(std::string_view relative) {
  if (relative.empty() || relative.front() == '/') return fail("not a relative path");
  std::vector<std::string> parts;
  while (!relative.empty()) {
    const auto slash = relative.find('/');
    const std::string_view part = relative.substr(0, slash);
    if (part == "..") return fail("a path may not climb out with \"..\"");
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    relative.remove_prefix(slash + 1);
  }
  if (parts.empty()) return fail("not a relative path");
  return parts;
}

}  // namespace

Result<UniqueFd> open_beneath_by_walk(int dir, std::string_view relative, int flags, unsigned mode) {
  auto parts = components(relative);
  if (!parts) return fail({}, parts.error().text, EINVAL);
  UniqueFd current;
  // `at` only borrows a descriptor: first the caller's `dir`, which is not closed here, then the
  // one `current` owns.
  int at = dir;
  for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
    // O_NOFOLLOW guards only the final component of a path, so each folder is opened by itself,
    // relative to the one before. O_PATH needs no read permission on the folder.
    UniqueFd next(::openat(at, (*parts)[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      // O_PATH | O_NOFOLLOW | O_DIRECTORY on a link says ENOTDIR: tell a link from a file.
      const int error = errno;
      struct stat st {};
      const bool link =
          error == ENOTDIR && ::fstatat(at, (*parts)[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      return refused(link ? ELOOP : error);
    }
    current = std::move(next);
    at = current.get();
  }
  UniqueFd last(::openat(at, parts->back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!last) return refused(errno);
  return last;
}

Result<UniqueFd> open_beneath(int dir, std::string_view relative, int flags, unsigned mode) {
#if defined(__linux__) && defined(SYS_openat2)
  // Checked before the system call so that an EINVAL from the kernel can be taken as a missing
  // feature, and because RESOLVE_BENEATH alone would accept a ".." that stays inside, as in
  // "a/../b".
  if (auto parts = components(relative); !parts) return fail({}, parts.error().text, EINVAL);
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
  // openat2 rejects a mode given without a creating flag, where openat would ignore it.
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  // RESOLVE_NO_XDEV also refuses to cross a mount point, with the same EXDEV as a path that leaves
  // the folder.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
  const std::string path(relative);
  const long fd = ::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
  if (fd >= 0) return UniqueFd(static_cast<int>(fd));
  // ENOSYS: an older kernel; E2BIG/EINVAL: one that does not know a flag of ours.
  if (errno != ENOSYS && errno != E2BIG && errno != EINVAL) return refused(errno);
#endif
  return open_beneath_by_walk(dir, relative, flags, mode);
}

}  // namespace pastelo
