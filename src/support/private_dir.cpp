/*
 * Creates private folders that carry a locked marker file, and clears away those whose maker has
 * ended. The lock links the two halves: create takes it before writing the marker text and the
 * PrivateDir holds it until remove or keep, while judge tries to take the same lock from outside.
 * Failing to get it means a live owner. The clean-up lists candidate names, checks each one
 * through descriptors, and removes only what judge accepts.
 */
#include "support/private_dir.hpp"
#include "support/system_error.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "support/owned.hpp"
#include "support/remove_tree.hpp"

namespace pastelo {

namespace {

// Must equal the number of X characters in the pattern that create gives to mkdtemp.
constexpr std::size_t RANDOM_CHARS = 6;
// A maker writes its marker within microseconds; one that has not after this long is dead.
constexpr auto UNFINISHED_GRACE = std::chrono::minutes(1);

// With prefix "run-" only names of 4 + 6 = 10 characters pass: "run-a1B2c3" does, "run-a1B2c" does
// not.
bool is_generated_name(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + RANDOM_CHARS || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size()))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// A modification time in the future gives a negative age, so it counts as recent.
bool older_than_grace(const struct stat& st) {
  const auto changed = std::chrono::system_clock::from_time_t(st.st_mtime);
  return std::chrono::system_clock::now() - changed > UNFINISHED_GRACE;
}

// Opens the folder anew through ".", so closing the listing leaves the caller's descriptor open. A
// folder that cannot be listed counts as not empty, which keeps it from being removed.
bool is_empty_folder(int fd) {
  UniqueFd listing_fd(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing_fd) return false;
  Owned<DIR, ::closedir> listing(::fdopendir(listing_fd.get()));
  if (!listing) return false;
  (void)listing_fd.release();
  bool empty = true;
  while (const dirent* e = ::readdir(listing.get()))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
  return empty;
}

enum class Verdict { ours_abandoned, ours_unfinished, not_ours_or_busy };

// Opens FOLDER's marker and, when the folder is provably ours and abandoned, returns it
// locked in `lock` (held while the folder is removed).
Verdict judge(int folder, UniqueFd& lock) {
  lock.reset(::openat(folder, std::string(PRIVATE_DIR_MARKER).c_str(),
                      O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!lock) {
    struct stat st {};
    // errno is tested first, before fstat can change it. Only a missing marker leads here; a link
    // in its place fails with another error and the folder is left alone.
    if (errno == ENOENT && ::fstat(folder, &st) == 0 && (st.st_mode & 07777) == 0700 && older_than_grace(st) &&
        is_empty_folder(folder))
      return Verdict::ours_unfinished;
    return Verdict::not_ours_or_busy;
  }
  struct stat st {};
  // The size limit comes before the allocation, so a large foreign file under the marker's name is
  // never read.
  if (::fstat(lock.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      static_cast<std::size_t>(st.st_size) > PRIVATE_DIR_MARKER_TEXT.size())
    return Verdict::not_ours_or_busy;
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  // Any beginning of the text passes, even an empty file, since the maker may have died partway
  // through writing.
  if (::pread(lock.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
      !PRIVATE_DIR_MARKER_TEXT.starts_with(text))
    return Verdict::not_ours_or_busy;
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return Verdict::not_ours_or_busy;  // its maker runs
  // The maker locks before it writes: a whole text unlocked means its maker has ended.
  if (text.size() == PRIVATE_DIR_MARKER_TEXT.size()) return Verdict::ours_abandoned;
  // With a partial text, a free lock proves little: the maker may be between creating the file and
  // locking it. The marker's own age decides here, not the folder's.
  return older_than_grace(st) ? Verdict::ours_abandoned : Verdict::not_ours_or_busy;
}

}  // namespace

Result<PrivateDir> PrivateDir::create(const std::string& base, const std::string& prefix) {
  std::string pattern = base;
  if (!pattern.ends_with('/')) pattern += '/';
  pattern += prefix + "XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) return fail_errno("");
  std::string path(buffer.data());
  const std::string marker_path = path + "/" + std::string(PRIVATE_DIR_MARKER);
  // Locked before it is written: a clean-up that finds the whole text unlocked knows the
  // maker has ended.
  UniqueFd marker(::open(marker_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  Status made = marker ? Status{} : fail_errno("");
  if (made && ::flock(marker.get(), LOCK_EX | LOCK_NB) != 0) made = fail_errno("");
  if (made) made = marker.write_all(PRIVATE_DIR_MARKER_TEXT);
  // The clean-up's own result is dropped so the caller gets the error that stopped creation.
  if (!made) {
    (void)remove_tree(path);
    return fail(made.error());
  }
  return PrivateDir(std::move(path), std::move(marker));
}

// Emptying the source path makes the source's destructor remove nothing.
PrivateDir::PrivateDir(PrivateDir&& other) noexcept
    : path_(std::exchange(other.path_, {})), marker_(std::move(other.marker_)) {}

PrivateDir& PrivateDir::operator=(PrivateDir&& other) noexcept {
  // Without this test, self-assignment would delete the folder it is meant to keep.
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
    marker_ = std::move(other.marker_);
  }
  return *this;
}

void PrivateDir::remove() {
  if (!path_.empty()) (void)remove_tree(path_);  // still locked: no clean-up works on it meanwhile
  // An empty path means nothing is owned, so a second call, or the destructor after it, does
  // nothing.
  path_.clear();
  marker_.reset();
}

void PrivateDir::keep() {
  path_.clear();
  marker_.reset();
}

AbandonedDirs remove_abandoned_private_dirs(const std::string& base, std::string_view prefix,
                                            const std::function<bool(const std::string& path)>& in_use) {
  AbandonedDirs result;
  UniqueFd base_fd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat base_st {};
  if (!base_fd || ::fstat(base_fd.get(), &base_st) != 0) return result;
  // Names are gathered before anything is removed, so the folder does not change under readdir.
  std::vector<std::string> candidates;
  {
    UniqueFd listing_fd(::openat(base_fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Owned<DIR, ::closedir> listing(listing_fd ? ::fdopendir(listing_fd.get()) : nullptr);
    if (!listing) return result;
    (void)listing_fd.release();
    while (const dirent* e = ::readdir(listing.get()))
      if (is_generated_name(e->d_name, prefix)) candidates.emplace_back(e->d_name);
  }
  const std::string folder_of = base.ends_with('/') ? base : base + "/";
  for (const auto& name : candidates) {
    const std::string path = folder_of + name;
    struct stat st {};
    // A different device number means something is mounted there; it is skipped.
    if (::fstatat(base_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_dev != base_st.st_dev)
      continue;
    UniqueFd folder(::openat(base_fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // The name could have been given to another folder between the check and the open; equal inode
    // and device numbers show it is the same one.
    struct stat opened {};
    if (!folder || ::fstat(folder.get(), &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev)
      continue;
    // Declared per candidate so the lock lasts through the removal below.
    UniqueFd lock;
    const Verdict verdict = judge(folder.get(), lock);
    if (verdict == Verdict::not_ours_or_busy) continue;
    if (in_use && in_use(path)) continue;
    // An unfinished folder has no marker to lock. Removing it as an empty directory fails if a
    // file has appeared since the check, and the path is then reported in failed.
    Status removed = verdict == Verdict::ours_unfinished
                         ? (::unlinkat(base_fd.get(), name.c_str(), AT_REMOVEDIR) == 0 ? Status{} : fail_errno(""))
                         : remove_tree_at(base_fd.get(), name);
    if (removed)
      result.removed.push_back(path);
    else
      result.failed.push_back(path + ": " + removed.error().text);
  }
  return result;
}

}  // namespace pastelo
