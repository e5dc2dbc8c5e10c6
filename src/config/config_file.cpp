#include "config/config_file.hpp"
#include "support/system_error.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "config/path.hpp"
#include "support/file_swap.hpp"
#include "support/owned.hpp"
#include "support/text.hpp"
#include "support/unique_fd.hpp"

namespace pastelo {
namespace {

constexpr const char* CONFIG_NAME = "config.json";
constexpr const char* LOCK_NAME = "config.lock";
// Older versions saved every time through this one name.
constexpr const char* LEGACY_TEMP_NAME = "config.tmp";
constexpr std::string_view TEMP_PREFIX = "config.", TEMP_SUFFIX = ".tmp";
constexpr std::size_t TEMP_RANDOM_CHARS = 12;
constexpr std::string_view ASIDE_PREFIX = "config.broken-";

// A configuration file is a few hundred bytes; anything this large is not ours.
constexpr std::uintmax_t MAX_CONFIG_BYTES = 16 * 1024 * 1024;

// Held while depth > 0, by the thread that owns the mutex.
struct HeldLock {
  std::recursive_mutex mutex;
  int depth = 0;
  UniqueFd dir;
  UniqueFd lock;
};

HeldLock& held() {
  static HeldLock h;
  return h;
}

std::string cause(int err) {
  // With O_NOFOLLOW, ELOOP means the name itself is a symbolic link.
  return err == ELOOP ? "is a symbolic link" : system_error_text(err);
}

std::unexpected<Error> lock_error(const std::string& detail, int error_number = 0) {
  return fail(ConfigError::lock, "Failed to lock config file: " + detail, error_number);
}
std::unexpected<Error> read_error(const std::string& detail, int error_number = 0) {
  return fail(ConfigError::read, "Failed to read config file: " + detail, error_number);
}
std::unexpected<Error> unusable(const std::string& detail) {
  return fail(ConfigError::unusable, "Failed to read config file: " + detail);
}

bool is_temp_name(std::string_view name) {
  if (name.size() != TEMP_PREFIX.size() + TEMP_RANDOM_CHARS + TEMP_SUFFIX.size()) return false;
  if (!name.starts_with(TEMP_PREFIX) || !name.ends_with(TEMP_SUFFIX)) return false;
  for (char c : name.substr(TEMP_PREFIX.size(), TEMP_RANDOM_CHARS))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

bool is_aside_name(std::string_view name) {
  return name.size() > ASIDE_PREFIX.size() + 5 && name.starts_with(ASIDE_PREFIX) && name.ends_with(".json") &&
         name.find('/') == std::string_view::npos;
}

// Unpredictable enough that a name planted in advance is unlikely; O_EXCL makes it safe.
std::string temp_name() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x = 0;
  if (::getrandom(&x, sizeof x, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof x))
    x = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 40);
  x ^= counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
  static constexpr std::string_view ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string name(TEMP_PREFIX);
  for (std::size_t i = 0; i < TEMP_RANDOM_CHARS; ++i) {
    x = (x ^ (x >> 31)) * 0xBF58476D1CE4E5B9ull + 0x94D049BB133111EBull;  // splitmix-style step
    name += ALPHABET[(x >> 33) % ALPHABET.size()];
  }
  name += TEMP_SUFFIX;
  return name;
}

// Only a lock holder creates temporary files, so under the lock each one found belongs to a
// writer that died mid-save.
void remove_stale_temps(int dir) {
  UniqueFd fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return;
  Owned<DIR, ::closedir> listing(::fdopendir(fd.get()));
  if (!listing) return;
  (void)fd.release();  // closedir closes it
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(listing.get()))
    if (is_temp_name(e->d_name)) stale.emplace_back(e->d_name);
  listing.reset();
  for (const auto& name : stale) ::unlinkat(dir, name.c_str(), 0);
}

}  // namespace

bool is_store_file_name(std::string_view name) {
  return name == CONFIG_NAME || name == LOCK_NAME || name == LEGACY_TEMP_NAME || is_temp_name(name) || is_aside_name(name);
}

Result<ConfigFileLock> ConfigFileLock::acquire() {
  HeldLock& h = held();
  std::unique_lock guard(h.mutex);
  if (h.depth == 0) {
    auto path = get_config_path();
    if (!path) return fail(path.error());
    const std::filesystem::path dir = std::filesystem::path(*path).parent_path();
    UniqueFd dir_fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_fd) return lock_error(errno_text(), errno);
    // O_NONBLOCK: a FIFO planted at the name must not block the open.
    constexpr int kOpen = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    UniqueFd lock_fd(::openat(dir_fd.get(), LOCK_NAME, kOpen | O_CREAT, 0666));
    // A folder we cannot write to: no process of ours can change the file there either, so
    // reading needs no lock (saving fails with its own text).
    const bool read_only_folder = !lock_fd && (errno == EACCES || errno == EROFS);
    if (read_only_folder) lock_fd.reset(::openat(dir_fd.get(), LOCK_NAME, kOpen));
    if (!lock_fd && !(read_only_folder && errno == ENOENT)) return lock_error(cause(errno), errno);
    if (lock_fd) {
      struct stat st {};
      if (::fstat(lock_fd.get(), &st) != 0) return lock_error(errno_text(), errno);
      if (!S_ISREG(st.st_mode)) return lock_error("not a regular file");
      while (::flock(lock_fd.get(), LOCK_EX) != 0)
        if (errno != EINTR) return lock_error(errno_text(), errno);
    }
    h.dir = std::move(dir_fd);
    h.lock = std::move(lock_fd);
  }
  ++h.depth;
  return ConfigFileLock(std::move(guard));
}

ConfigFileLock::~ConfigFileLock() {
  if (!guard_.owns_lock()) return;  // moved from
  HeldLock& h = held();
  if (--h.depth == 0) {
    h.lock.reset();  // closing the last descriptor releases the flock
    h.dir.reset();
  }
}

Result<std::optional<std::string>> ConfigFileLock::read() const {
  const int dir = held().dir.get();
  struct stat st {};
  if (::fstatat(dir, CONFIG_NAME, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::optional<std::string>{};
  UniqueFd fd(::openat(dir, CONFIG_NAME, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return read_error(cause(errno), errno);
  if (::fstat(fd.get(), &st) != 0) return read_error(errno_text(), errno);
  if (!S_ISREG(st.st_mode)) return read_error("not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > MAX_CONFIG_BYTES)
    return unusable("file is too large (" + std::to_string(st.st_size) + " bytes)");
  std::string text;
  char buf[8192];
  for (;;) {
    auto n = fd.read_some(buf);
    if (!n) return read_error(n.error().text, n.error().error_number);
    if (*n == 0) break;
    text.append(buf, *n);
    if (text.size() > MAX_CONFIG_BYTES) return unusable("file is too large");
  }
  if (!text::is_valid_utf8(text)) return unusable("stream did not contain valid UTF-8");
  return std::optional<std::string>{std::move(text)};
}

Result<std::string> ConfigFileLock::set_aside() const {
  const int dir = held().dir.get();
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string name =
        std::string(ASIDE_PREFIX) + stamp + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".json";
    if (auto moved = rename_no_replace(dir, CONFIG_NAME, name); moved) {
      if (::fsync(dir) != 0 && errno != EINVAL) return fail_errno(ConfigError::set_aside, "cannot keep it aside: ");
      return name;
    } else if (moved.error().error_number != EEXIST) {
      return fail(ConfigError::set_aside, "cannot keep it aside: ", moved.error());
    }
  }
  return fail(ConfigError::set_aside, "cannot keep it aside: every name for it is taken");
}

Status ConfigFileLock::replace(std::string_view text) const {
  const int dir = held().dir.get();
  // An older version's leftover (or whatever was planted there) is removed, never opened.
  // What cannot be removed, a directory, still stops the save as it did before.
  if (::unlinkat(dir, LEGACY_TEMP_NAME, 0) != 0 && errno != ENOENT)
    return fail_errno(ConfigError::write, "Failed to create temp config file: ");

  std::string name;
  UniqueFd fd;
  for (int attempt = 1;; ++attempt) {
    name = temp_name();
    fd.reset(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (fd) break;
    if (errno != EEXIST || attempt == 100) return fail_errno(ConfigError::write, "Failed to create temp config file: ");
  }
  struct RemoveUnlessRenamed {
    int dir;
    const std::string& name;
    bool renamed = false;
    ~RemoveUnlessRenamed() {
      if (!renamed) ::unlinkat(dir, name.c_str(), 0);
    }
  } temp{dir, name};

  if (auto written = fd.write_all(text); !written)
    return fail(ConfigError::write, "Failed to write config file: ", written.error());
  // The data must be on disk before the name points at it, or a crash can leave an empty file.
  if (::fsync(fd.get()) != 0) return fail_errno(ConfigError::write, "Failed to write config file: ");
  if (auto closed = fd.close(); !closed)
    return fail(ConfigError::write, "Failed to write config file: ", closed.error());
  // Readers see the old or the new whole file, never a partial one.
  if (::renameat(dir, name.c_str(), dir, CONFIG_NAME) != 0)
    return fail_errno(ConfigError::write, "Failed to save config file: ");
  temp.renamed = true;
  remove_stale_temps(dir);
  // Makes the rename itself survive a crash. EINVAL: the file system cannot sync directories.
  if (::fsync(dir) != 0 && errno != EINVAL) return fail_errno(ConfigError::write, "Failed to save config file: ");
  return {};
}

}  // namespace pastelo
