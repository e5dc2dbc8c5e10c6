#include "support/lock_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "support/system_error.hpp"

namespace pastelo {

Result<std::optional<LockFile>> LockFile::acquire(const std::string& folder, const std::string& name,
                                                  std::chrono::milliseconds patience) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail_errno("");
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // O_RDWR: an exclusive flock on NFS needs a file open for writing.
    UniqueFd file(
        ::openat(dir.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    if (!file) return fail(errno == ELOOP ? "the lock file is a link" : errno_text());
    struct stat held {};
    if (::fstat(file.get(), &held) != 0) return fail_errno("");
    if (!S_ISREG(held.st_mode)) return fail("the lock file is not a regular file");
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
      struct stat named {};
      if (::fstatat(dir.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
          named.st_ino == held.st_ino)
        return std::optional<LockFile>(LockFile(std::move(dir), std::move(file), name));
      continue;  // its holder removed it while we waited: take the new one
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return fail_errno("");
    if (std::chrono::steady_clock::now() >= deadline) return std::optional<LockFile>{};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

LockFile::~LockFile() {
  if (!file_) return;                           // moved from
  ::unlinkat(folder_.get(), name_.c_str(), 0);  // still locked: nobody can be inside meanwhile
}

}  // namespace pastelo
