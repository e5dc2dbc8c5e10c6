/*
 * Turns a list of described entries into a gzip-compressed tar file on disk, and supplies a ready
 * list for a minimal installed application. The writer fills one libarchive header per entry,
 * writes it, then writes the data of regular files. The tree function touches no disk; its result
 * can be changed by a test before it is passed to the writer.
 */
#include "archive_writer.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <memory>

#include "update_test_env.hpp"

namespace pastelo::testing {

void write_archive(const std::filesystem::path& path, const std::vector<ArchiveEntry>& entries) {
  std::unique_ptr<archive, decltype(&archive_write_free)> out(archive_write_new(), archive_write_free);
  archive_write_add_filter_gzip(out.get());
  archive_write_set_format_pax_restricted(out.get());
  // An ASSERT here ends this function, not the calling test, which goes on unless it checks for
  // the failure itself.
  ASSERT_EQ(archive_write_open_filename(out.get(), path.c_str()), ARCHIVE_OK);
  for (const auto& e : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_perm(entry.get(), e.mode);
    archive_entry_set_mtime(entry.get(), 1700000000, 0);
    switch (e.kind) {
      case ArchiveEntry::Kind::file:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // With 10 bytes of content and a sparse_size of 4096, the header declares 4096 bytes, of
        // which only the range 0 to 10 is data.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.sparse_size ? e.sparse_size : e.content.size()));
        if (e.sparse_size) archive_entry_sparse_add_entry(entry.get(), 0, static_cast<la_int64_t>(e.content.size()));
        break;
      case ArchiveEntry::Kind::folder: archive_entry_set_filetype(entry.get(), AE_IFDIR); break;
      case ArchiveEntry::Kind::symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.content.c_str());
        break;
      case ArchiveEntry::Kind::hardlink:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), e.content.c_str());
        break;
      case ArchiveEntry::Kind::device:
        archive_entry_set_filetype(entry.get(), AE_IFCHR);
        archive_entry_set_rdev(entry.get(), 0x0103);  // /dev/null's numbers
        break;
      case ArchiveEntry::Kind::fifo: archive_entry_set_filetype(entry.get(), AE_IFIFO); break;
    }
    ASSERT_EQ(archive_write_header(out.get(), entry.get()), ARCHIVE_OK) << archive_error_string(out.get());
    // Link targets also live in content, but they were stored in the header, so the kind is
    // checked before writing data.
    if (e.kind == ArchiveEntry::Kind::file && !e.content.empty())
      ASSERT_GE(archive_write_data(out.get(), e.content.data(), e.content.size()), 0);
  }
  // Closed explicitly because the deleter would discard an error from flushing the last blocks.
  ASSERT_EQ(archive_write_close(out.get()), ARCHIVE_OK);
}

std::vector<ArchiveEntry> install_tree(const std::string& version, const std::string& top) {
  using Kind = ArchiveEntry::Kind;
  return {
      {top + "/", Kind::folder, "", 0755},
      {top + "/bin/", Kind::folder, "", 0755},
      {top + "/bin/pastelo-app", Kind::file, version_program(version), 0755},
      {top + "/share/", Kind::folder, "", 0755},
      {top + "/share/applications/", Kind::folder, "", 0755},
      {top + "/share/applications/com.norvale.pastelo-app.desktop", Kind::file, "[Desktop Entry]\nName=Pastelo\n",
       0644},
      {top + "/share/com.norvale.pastelo-app/", Kind::folder, "", 0755},
      {top + "/" + std::string(INSTALLATION_MARKER_PATH), Kind::file, std::string(INSTALLATION_MARKER), 0644},
  };
}

}  // namespace pastelo::testing
