#include "update/unpack.hpp"
#include "support/system_error.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace pastelo {

namespace {

struct ReaderFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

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

// A link target, read from the link's own folder, must end inside the top directory.
bool link_stays_inside(const std::vector<std::string_view>& entry_parts, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  // The folder the link sits in, below the top directory.
  std::size_t depth = entry_parts.size() - 1;
  for (auto part : components(target)) {
    if (part == "..") {
      if (depth <= 1) return false;  // would climb out of the top directory
      --depth;
    } else {
      ++depth;
    }
  }
  return true;
}

std::string shown(std::string_view name) { return std::string(name.substr(0, 200)); }

}  // namespace

std::uint64_t unpack_limit_for(std::uint64_t archive_bytes) {
  const std::uint64_t scaled =
      archive_bytes > UINT64_MAX / UNPACK_SIZE_FACTOR ? UINT64_MAX : archive_bytes * UNPACK_SIZE_FACTOR;
  return scaled < UNPACK_FLOOR_BYTES ? UNPACK_FLOOR_BYTES : scaled;
}

Result<std::string> unpack_archive(const std::string& archive_path, const std::string& dest, std::uint64_t max_bytes) {
  // Paths are written below the real folder: no link in DEST's own path is taken for one
  // planted by the archive.
  char real_dest[PATH_MAX];
  if (!::realpath(dest.c_str(), real_dest)) return fail(std::string("the folder is not usable: ") + errno_text());

  std::unique_ptr<archive, ReaderFree> reader(archive_read_new());
  std::unique_ptr<archive, WriterFree> writer(archive_write_disk_new());
  if (!reader || !writer) return fail("libarchive is unavailable");
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_gnutar(reader.get());
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_filename(reader.get(), archive_path.c_str(), 64 * 1024) != ARCHIVE_OK)
    return fail(std::string("cannot read the archive: ") + archive_error_string(reader.get()));

  std::string top;
  std::uint64_t total = 0;
  bool any = false;
  for (;;) {
    archive_entry* entry = nullptr;
    const int header = archive_read_next_header(reader.get(), &entry);
    if (header == ARCHIVE_EOF) break;
    if (header != ARCHIVE_OK && header != ARCHIVE_WARN)
      return fail(std::string("the archive is damaged: ") + archive_error_string(reader.get()));
    any = true;

    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw ? raw : "";  // a copy: the entry's own name is rewritten below
    if (name.empty() || name.front() == '/') return fail("entry " + shown(name) + " has an absolute name");
    const auto parts = components(name);
    if (parts.empty()) continue;  // "./": the archive's own root
    for (auto part : parts)
      if (part == "..") return fail("entry " + shown(name) + " leaves the folder");
    if (top.empty()) top = std::string(parts.front());
    if (parts.front() != top) return fail("entry " + shown(name) + " is outside the one top directory " + top);

    const auto type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry)) return fail("entry " + shown(name) + " is a hard link");
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (parts.size() < 2 || !link_stays_inside(parts, target ? target : ""))
        return fail("entry " + shown(name) + " is a link that leaves the folder");
    } else if (type == AE_IFREG) {
      const la_int64_t size = archive_entry_size(entry);
      if (size < 0 || static_cast<std::uint64_t>(size) > max_bytes - total)
        return fail("the archive unpacks to more than " + std::to_string(max_bytes) + " bytes");
      total += static_cast<std::uint64_t>(size);
    } else if (type != AE_IFDIR) {
      return fail("entry " + shown(name) + " is not a file, folder or link");
    }

    std::string out_path = std::string(real_dest);
    for (auto part : parts) out_path.append("/").append(part);
    archive_entry_set_pathname(entry, out_path.c_str());
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    archive_entry_set_uid(entry, ::getuid());
    archive_entry_set_gid(entry, ::getgid());
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
      return fail("cannot write " + shown(name) + ": " + archive_error_string(writer.get()));

    if (type == AE_IFREG) {
      std::uint64_t written = 0;
      for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int got = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (got == ARCHIVE_EOF) break;
        if (got != ARCHIVE_OK && got != ARCHIVE_WARN)
          return fail(std::string("the archive is damaged: ") + archive_error_string(reader.get()));
        written += size;
        if (written > static_cast<std::uint64_t>(archive_entry_size(entry)))
          return fail("entry " + shown(name) + " holds more than it declares");
        if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
          return fail("cannot write " + shown(name) + ": " + archive_error_string(writer.get()));
      }
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
      return fail("cannot write " + shown(name) + ": " + archive_error_string(writer.get()));
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK)
    return fail(std::string("cannot finish writing: ") + archive_error_string(writer.get()));
  if (!any || top.empty()) return fail("the archive is empty");
  return std::string(real_dest) + "/" + top;
}

}  // namespace pastelo
