/*
 * Unpacks a tar archive below an existing folder and returns the path of its single top directory.
 * unpack_archive checks each entry's name, kind and size before writing it, then copies its data
 * block by block under limits on entries, depth, bytes and time. A symbolic link goes through
 * link_stays_inside, which walks the target from the link's folder against what is already on
 * disk, so the order of the entries matters. A failure returns early and leaves in the folder what
 * was written before it.
 */
#include "update/unpack.hpp"
#include "support/system_error.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "support/owned.hpp"
#include "support/unique_fd.hpp"

namespace pastelo {

namespace {

constexpr int MAX_LINKS_FOLLOWED = 40;

// Empty parts and "." drop out while ".." is kept for the caller to judge: "a//./b/" gives a and
// b. The parts are views into `path`, whose text must outlive them.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// Where a resolution stands: the folders below the top one, and whether the last of them is
// known (every name on the way existed as a folder or was followed as a link).
struct Position {
  std::vector<std::string> at;
  bool unknown = false;
};

std::string joined(const std::vector<std::string>& at, std::string_view last) {
  std::string path;
  for (const auto& part : at) path.append(part).append("/");
  return path.append(last);
}

// Walks `target` from pos.at, the folder holding the link, and returns false when it leaves the
// top directory. From folder bin, "../lib/a" pops bin and ends at lib/a, while "../../x" fails on
// the second "..", with nothing left to pop. An absolute target is refused outright.
bool resolve(int top, Position& pos, std::string_view target, int& budget) {
  if (target.empty() || target.front() == '/') return false;
  for (auto part : components(target)) {
    if (part == "..") {
      // Past an unknown name a ".." has no known meaning: that name may yet turn out to be a link
      // to elsewhere, so popping it could give the wrong folder.
      if (pos.unknown || pos.at.empty()) return false;
      pos.at.pop_back();
      continue;
    }
    if (pos.unknown) {
      pos.at.emplace_back(part);
      continue;
    }
    const std::string path = joined(pos.at, part);
    struct stat st {};
    // The link itself is examined, not what it points to, so that its target is walked here by the
    // same rules.
    if (::fstatat(top, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      pos.unknown = true;  // not there (yet): whatever comes later, nothing may climb out of it
      pos.at.emplace_back(part);
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      // One count for the whole walk, nested links included; it ends links that point at each
      // other.
      if (--budget < 0) return false;
      // Some file systems report a link's size as 0, hence the PATH_MAX case. readlinkat adds no
      // terminator, so the length is its return value.
      std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
      const ssize_t n = ::readlinkat(top, path.c_str(), text.data(), text.size());
      if (n < 0) return false;
      // pos.at still lacks the link's own name, since a relative target starts at the folder that
      // holds the link.
      if (!resolve(top, pos, std::string_view(text.data(), static_cast<std::size_t>(n)), budget)) return false;
      continue;
    }
    pos.at.emplace_back(part);
    if (!S_ISDIR(st.st_mode)) pos.unknown = true;  // a file: nothing lies below it
  }
  return true;
}

std::string shown(std::string_view name) { return std::string(name.substr(0, 200)); }

}  // namespace

bool link_stays_inside(int top, std::span<const std::string> folder, std::string_view target) {
  Position pos{std::vector<std::string>(folder.begin(), folder.end()), false};
  int budget = MAX_LINKS_FOLLOWED;
  return resolve(top, pos, target, budget);
}

std::uint64_t unpack_limit_for(std::uint64_t archive_bytes) {
  // Dividing first tells whether the product would overflow; it then stays at UINT64_MAX. Small
  // archives get at least UNPACK_FLOOR_BYTES.
  const std::uint64_t scaled =
      archive_bytes > UINT64_MAX / UNPACK_SIZE_FACTOR ? UINT64_MAX : archive_bytes * UNPACK_SIZE_FACTOR;
  return scaled < UNPACK_FLOOR_BYTES ? UNPACK_FLOOR_BYTES : scaled;
}

UnpackLimits unpack_limits_for(std::uint64_t archive_bytes) {
  UnpackLimits limits;
  limits.max_bytes = unpack_limit_for(archive_bytes);
  return limits;
}

Result<std::string> unpack_archive(const std::string& archive_path, const std::string& dest,
                                   const UnpackLimits& limits) {
  const auto started = std::chrono::steady_clock::now();
  auto out_of_time = [&] { return std::chrono::steady_clock::now() - started > limits.max_time; };
  const std::string too_slow =
      "unpacking took longer than " +
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits.max_time).count()) + " s";

  // Paths are written below the real folder: no link in DEST's own path is taken for one
  // planted by the archive.
  char real_dest[PATH_MAX];
  if (!::realpath(dest.c_str(), real_dest)) return fail_errno(UnpackError::folder, "the folder is not usable: ");

  Owned<archive, archive_read_free> reader(archive_read_new());
  Owned<archive, archive_write_free> writer(archive_write_disk_new());
  if (!reader || !writer) return fail(UnpackError::unavailable, "libarchive is unavailable");
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_gnutar(reader.get());
  // ARCHIVE_EXTRACT_PERM sets the entry's mode regardless of the umask; the mode is cut down per
  // entry below.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_filename(reader.get(), archive_path.c_str(), 64 * 1024) != ARCHIVE_OK)
    return fail(UnpackError::unreadable, std::string("cannot read the archive: ") + archive_error_string(reader.get()));

  std::string top;
  UniqueFd top_fd;  // the top directory once it exists, where links are judged
  std::uint64_t total = 0;
  std::size_t entries = 0;
  bool any = false;
  for (;;) {
    archive_entry* entry = nullptr;
    const int header = archive_read_next_header(reader.get(), &entry);
    if (header == ARCHIVE_EOF) break;
    if (header != ARCHIVE_OK && header != ARCHIVE_WARN)
      return fail(UnpackError::damaged, std::string("the archive is damaged: ") + archive_error_string(reader.get()));
    any = true;
    if (++entries > limits.max_entries)
      return fail(UnpackError::over_limit,
                  "the archive holds more than " + std::to_string(limits.max_entries) + " entries");
    if (out_of_time()) return fail(UnpackError::over_limit, too_slow);

    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw ? raw : "";  // a copy: the entry's own name is rewritten below
    if (name.empty() || name.front() == '/')
      return fail(UnpackError::unsafe_entry, "entry " + shown(name) + " has an absolute name");
    const auto parts = components(name);
    if (parts.empty()) continue;  // "./": the archive's own root
    for (auto part : parts)
      if (part == "..") return fail(UnpackError::unsafe_entry, "entry " + shown(name) + " leaves the folder");
    if (parts.size() > limits.max_depth)
      return fail(UnpackError::over_limit,
                  "the archive nests folders more than " + std::to_string(limits.max_depth) + " deep");
    if (top.empty()) top = std::string(parts.front());
    if (parts.front() != top)
      return fail(UnpackError::unsafe_entry, "entry " + shown(name) + " is outside the one top directory " + top);

    const auto type = archive_entry_filetype(entry);
    // Asked ahead of the type, because a hard link in a tar can carry the type of a regular file.
    if (archive_entry_hardlink(entry))
      return fail(UnpackError::unsafe_entry, "entry " + shown(name) + " is a hard link");
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      // The folders between the top directory and the link's name: top/bin/x gives bin.
      const std::vector<std::string> folder(parts.begin() + 1, parts.end() - 1);
      // Until the top directory is open, -1 makes the lookups fail, so names count as unknown and
      // a target with ".." after one is refused.
      if (parts.size() < 2 || !link_stays_inside(top_fd ? top_fd.get() : -1, folder, target ? target : ""))
        return fail(UnpackError::unsafe_entry, "entry " + shown(name) + " is a link that leaves the folder");
    } else if (type == AE_IFREG) {
      const la_int64_t size = archive_entry_size(entry);
      // total never exceeds max_bytes, so the subtraction cannot wrap: with a limit of 100 and 70
      // taken, a size of 40 is more than the 30 left.
      if (size < 0 || static_cast<std::uint64_t>(size) > limits.max_bytes - total)
        return fail(UnpackError::over_limit,
                    "the archive unpacks to more than " + std::to_string(limits.max_bytes) + " bytes");
      total += static_cast<std::uint64_t>(size);
    } else if (type != AE_IFDIR) {
      return fail(UnpackError::unsafe_entry, "entry " + shown(name) + " is not a file, folder or link");
    }

    std::string out_path = std::string(real_dest);
    for (auto part : parts) out_path.append("/").append(part);
    archive_entry_set_pathname(entry, out_path.c_str());
    // Nothing installed is writable by others, nor runs with another's rights.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    archive_entry_set_uid(entry, ::getuid());
    archive_entry_set_gid(entry, ::getgid());
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
      return fail(UnpackError::write, "cannot write " + shown(name) + ": " + archive_error_string(writer.get()));

    if (type == AE_IFREG) {
      std::uint64_t written = 0;
      for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int got = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (got == ARCHIVE_EOF) break;
        if (got != ARCHIVE_OK && got != ARCHIVE_WARN)
          return fail(UnpackError::damaged,
                      std::string("the archive is damaged: ") + archive_error_string(reader.get()));
        written += size;
        // The byte limit was charged with the declared size, so the data must not run past it.
        if (written > static_cast<std::uint64_t>(archive_entry_size(entry)))
          return fail(UnpackError::damaged, "entry " + shown(name) + " holds more than it declares");
        if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
          return fail(UnpackError::write, "cannot write " + shown(name) + ": " + archive_error_string(writer.get()));
        // Checked per block as well, since one large file may take up the whole time.
        if (out_of_time()) return fail(UnpackError::over_limit, too_slow);
      }
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
      return fail(UnpackError::write, "cannot write " + shown(name) + ": " + archive_error_string(writer.get()));
    // Opened after an entry has been written, as libarchive creates missing parent folders even
    // when the archive starts with top/file. The descriptor then holds on to that directory for
    // the later link checks.
    if (!top_fd)
      top_fd.reset(::open((std::string(real_dest) + "/" + top).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  // libarchive puts off some folder times and modes until the close, so a failure can still show
  // up here.
  if (archive_write_close(writer.get()) != ARCHIVE_OK)
    return fail(UnpackError::write, std::string("cannot finish writing: ") + archive_error_string(writer.get()));
  // An archive with nothing but "./" has entries yet no top directory, and counts as empty.
  if (!any || top.empty()) return fail(UnpackError::empty, "the archive is empty");
  return std::string(real_dest) + "/" + top;
}

std::string_view error_kind_name(UnpackError kind) {
  switch (kind) {
    case UnpackError::folder: return "UnpackError::folder";
    case UnpackError::unavailable: return "UnpackError::unavailable";
    case UnpackError::unreadable: return "UnpackError::unreadable";
    case UnpackError::damaged: return "UnpackError::damaged";
    case UnpackError::unsafe_entry: return "UnpackError::unsafe_entry";
    case UnpackError::over_limit: return "UnpackError::over_limit";
    case UnpackError::write: return "UnpackError::write";
    case UnpackError::empty: return "UnpackError::empty";
  }
  return "UnpackError::?";
}

}  // namespace pastelo
