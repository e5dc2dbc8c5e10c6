#include "support/remove_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "support/owned.hpp"
#include "support/system_error.hpp"
#include "support/unique_fd.hpp"

namespace pastelo {

namespace {

// A folder on the way down: its name in the folder above, who it is, and the subfolders
// still to remove (names only: no descriptor per level).
struct Level {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<std::string> folders;
  bool listed = false;
};

std::string where(const std::vector<Level>& stack, const std::string& last = {}) {
  std::string path = stack.empty() ? last : stack.front().name;
  if (stack.size() > 2) path += "/…";
  if (stack.size() > 1) path += "/" + stack.back().name;
  if (!stack.empty() && !last.empty()) path += "/" + last;
  return path;
}

// Opens the folder NAME of `dir` after making it readable, writable and searchable for its
// owner (an image may have made it 0555 or 000). Never a link, never another file system.
Result<UniqueFd> enter(int dir, const std::string& name, dev_t device, Level& level) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail_errno("");
  if (!S_ISDIR(st.st_mode)) return fail("not a folder");
  if (st.st_dev != device) return fail("another file system is mounted there");
  // Just seen to be a folder, not a link, in a tree only its owner writes to.
  if ((st.st_mode & S_IRWXU) != S_IRWXU && ::fchmodat(dir, name.c_str(), (st.st_mode & 07777) | S_IRWXU, 0) != 0)
    return fail_errno("");
  UniqueFd fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return fail_errno("");
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return fail_errno("");
  if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) return fail("it changed while it was removed");
  level.name = name;
  level.device = st.st_dev;
  level.inode = st.st_ino;
  return fd;
}

// Removes every entry of `dir` that is not a folder and returns the folders' names.
Result<std::vector<std::string>> clear_files(int dir) {
  UniqueFd listing_fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing_fd) return fail_errno("");
  Owned<DIR, ::closedir> listing(::fdopendir(listing_fd.get()));
  if (!listing) return fail_errno("");
  (void)listing_fd.release();  // closedir closes it
  std::vector<std::string> folders, others;
  errno = 0;
  while (const dirent* e = ::readdir(listing.get())) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool folder = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      folder = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    (folder ? folders : others).push_back(name);
  }
  const int read_error = errno;
  listing.reset();
  if (read_error != 0) return fail(system_error_text(read_error));
  for (const auto& name : others)
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return fail_errno(name + ": ");
  return folders;
}

}  // namespace

Status remove_tree_at(int parent_fd, const std::string& name) {
  struct stat st {};
  if (::fstatat(parent_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Status{} : fail_errno("cannot remove " + name + ": ");
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parent_fd, name.c_str(), 0) != 0 && errno != ENOENT)
      return fail_errno("cannot remove " + name + ": ");
    return {};
  }
  const dev_t device = st.st_dev;
  std::vector<Level> stack(1);
  auto top = enter(parent_fd, name, device, stack.back());
  if (!top) return fail("cannot remove " + name + ": ", top.error());
  UniqueFd current = std::move(*top);

  while (!stack.empty()) {
    if (!stack.back().listed) {
      auto folders = clear_files(current.get());
      if (!folders) return fail("cannot remove " + where(stack) + ": ", folders.error());
      stack.back().folders = std::move(*folders);
      stack.back().listed = true;
    }
    if (!stack.back().folders.empty()) {
      const std::string child = std::move(stack.back().folders.back());
      stack.back().folders.pop_back();
      Level next;
      auto fd = enter(current.get(), child, device, next);
      if (!fd) return fail("cannot remove " + where(stack, child) + ": ", fd.error());
      current = std::move(*fd);
      stack.push_back(std::move(next));
      continue;
    }
    // Empty now: step up by "..", checked to be the folder we came from, and remove it.
    if (stack.size() == 1) {
      current.reset();
      if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return fail_errno("cannot remove " + name + ": ");
      return {};
    }
    UniqueFd up(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat above {};
    const Level& parent = stack[stack.size() - 2];
    if (!up || ::fstat(up.get(), &above) != 0 || above.st_dev != parent.device || above.st_ino != parent.inode)
      return fail("cannot remove " + where(stack) + ": it was moved while it was removed");
    const std::string done = stack.back().name;
    stack.pop_back();
    current = std::move(up);
    if (::unlinkat(current.get(), done.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
      return fail_errno("cannot remove " + where(stack, done) + ": ");
  }
  return {};
}

Status remove_tree(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return fail("cannot remove " + path + ": not a removable name");
  UniqueFd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return errno == ENOENT ? Status{} : fail_errno("cannot remove " + path + ": ");
  return remove_tree_at(parent.get(), name);
}

}  // namespace pastelo
