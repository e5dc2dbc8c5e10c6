/*
 * Packs an installed tree into a gzip-compressed tar that has the same bytes for the same tree.
 * package_install_tree resolves and checks the folder, collect walks it into a list of TreeEntry
 * in a fixed order, and ArchiveWriter writes that list to a temporary file beside the image. That
 * file must then pass a trial with the app's own unpacking before it is hashed and committed. The
 * list is taken first and the contents read later, so each file is compared with its recorded size
 * when it is packed.
 */
#include "package.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "files.hpp"
#include "support/owned.hpp"
#include "support/private_dir.hpp"
#include "support/system_error.hpp"
#include "support/unique_fd.hpp"
#include "update/installation.hpp"
#include "update/unpack.hpp"

namespace pastelo::release {

namespace {

// Only a file has mode and size set. Folders and links keep 0: their modes are fixed by the
// writer, and the size sum then counts files alone.
struct TreeEntry {
  enum class Kind { folder, file, link };
  std::string relative;  // below the top folder; "" is the top folder itself
  Kind kind = Kind::file;
  mode_t mode = 0;
  std::uint64_t size = 0;
  std::string target;  // of a link
};

std::string shown(const std::string& relative) { return relative.empty() ? "the top folder" : relative; }

// The components of RELATIVE's folder ("bin/x" -> {"bin"}).
std::vector<std::string> folder_parts(const std::string& relative) {
  // The last component has no slash after it and is left out: lib/a/b gives lib and a, while a
  // name at the top gives an empty list.
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const auto slash = relative.find('/', start);
    if (slash == std::string::npos) break;
    parts.push_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

std::string kind_of(mode_t mode) {
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device file";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file, folder or link";
}

// Every entry below `root` (also open as `root_fd`), each folder before its contents, names
// in byte order. A link is judged by where it really leads in the tree, with the app's rule.
Status collect(const std::string& root, int root_fd, const std::string& relative, std::vector<TreeEntry>& out) {
  const std::string path = relative.empty() ? root : root + "/" + relative;
  Owned<DIR, ::closedir> dir(::opendir(path.c_str()));
  if (!dir) return fail_errno("cannot read " + path + ": ");
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  while (const dirent* d = ::readdir(dir.get())) {
    const std::string_view name = d->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return fail_errno("cannot read " + path + ": ");
  // readdir gives names in whatever order the file system has them, so without sorting the same
  // tree could give different images.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const std::string child = relative.empty() ? name : relative + "/" + name;
    struct stat st {};
    if (::fstatat(::dirfd(dir.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return fail_errno("cannot read " + child + ": ");
    TreeEntry entry{child};
    if (S_ISDIR(st.st_mode)) {
      entry.kind = TreeEntry::Kind::folder;
      // Pushed before the recursion so that unpacking meets a folder ahead of its contents.
      // Sorting goes folder by folder: a, a/x, a.txt, where a sort of whole paths would put a.txt
      // before a/x.
      out.push_back(entry);
      if (auto below = collect(root, root_fd, child, out); !below) return below;
      continue;
    }
    if (S_ISREG(st.st_mode)) {
      entry.kind = TreeEntry::Kind::file;
      entry.mode = st.st_mode;
      entry.size = static_cast<std::uint64_t>(st.st_size);
    } else if (S_ISLNK(st.st_mode)) {
      entry.kind = TreeEntry::Kind::link;
      // A link's size is the length of its target, though some file systems report 0, hence
      // PATH_MAX. readlinkat adds no NUL, so the string is made from the returned length.
      std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
      const ssize_t n = ::readlinkat(::dirfd(dir.get()), name.c_str(), target.data(), target.size());
      if (n < 0) return fail_errno("cannot read the link " + child + ": ");
      entry.target.assign(target.data(), static_cast<std::size_t>(n));
      // A relative target starts at the link's own folder, so bin/x pointing to ../lib/y is
      // followed from bin and ends at lib/y.
      if (!link_stays_inside(root_fd, folder_parts(child), entry.target))
        return fail(child + " is a link to " + entry.target +
                    ", outside the tree; an update image holds only links that stay inside it");
    } else {
      return fail(child + " is " + kind_of(st.st_mode) +
                  "; an update image holds only files, folders and links inside the tree");
    }
    out.push_back(std::move(entry));
  }
  return {};
}

class ArchiveWriter {
 public:
  // The chain stops at the first call that fails and leaves ok_ false; a constructor has no Status
  // to return, so callers must ask ready() before add(). The filter must be added before its
  // option is set, and opening comes last.
  explicit ArchiveWriter(int fd) : archive_(archive_write_new()) {
    ok_ = archive_ && archive_write_add_filter_gzip(archive_.get()) == ARCHIVE_OK &&
          // No time in the gzip header: the same tree gives the same bytes on any day.
          archive_write_set_filter_option(archive_.get(), "gzip", "timestamp", nullptr) == ARCHIVE_OK &&
          archive_write_set_format_pax_restricted(archive_.get()) == ARCHIVE_OK &&
          archive_write_open_fd(archive_.get(), fd) == ARCHIVE_OK;
  }
  Status ready() const { return ok_ ? Status{} : fail(error_text()); }

  Status add(const std::string& name, const TreeEntry& e, const std::string& source, Progress& progress) {
    Owned<archive_entry, archive_entry_free> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_mtime(entry.get(), 0, 0);
    archive_entry_set_uid(entry.get(), 0);
    archive_entry_set_gid(entry.get(), 0);
    switch (e.kind) {
      case TreeEntry::Kind::folder:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), 0755);
        break;
      case TreeEntry::Kind::file:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // The owner's execute bit alone decides: 0700 becomes 0755 and 0664 becomes 0644, whatever
        // the umask at installation.
        archive_entry_set_perm(entry.get(), (e.mode & S_IXUSR) ? 0755 : 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.size));
        break;
      case TreeEntry::Kind::link:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_perm(entry.get(), 0777);
        archive_entry_set_symlink(entry.get(), e.target.c_str());
        break;
    }
    if (archive_write_header(archive_.get(), entry.get()) != ARCHIVE_OK)
      return fail("cannot add " + shown(e.relative) + ": " + error_text());
    if (e.kind == TreeEntry::Kind::file) return add_content(e, source, progress);
    return {};
  }

  // Writes the end of the archive and flushes gzip. It is called explicitly because an error
  // during the destructor's archive_write_free would go unnoticed.
  Status close() {
    if (archive_write_close(archive_.get()) != ARCHIVE_OK) return fail("cannot finish the image: " + error_text());
    return {};
  }

 private:
  Status add_content(const TreeEntry& e, const std::string& source, Progress& progress) {
    // The path may name something else by now: O_NOFOLLOW refuses a link and O_NONBLOCK keeps a
    // FIFO from hanging the open, so that fstat can turn it down.
    UniqueFd file(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file) return fail_errno("cannot read " + e.relative + ": ");
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != e.size)
      return fail(e.relative + " changed while it was packed");
    std::vector<char> block(1 << 16);
    std::uint64_t left = e.size;
    for (;;) {
      auto n = file.read_some(block);
      if (!n) return fail("cannot read " + e.relative + ": ", n.error());
      if (*n == 0) break;
      // Growth is caught before the extra bytes are written, shrinking by the test after the loop.
      if (*n > left) return fail(e.relative + " changed while it was packed");
      if (archive_write_data(archive_.get(), block.data(), *n) != static_cast<la_ssize_t>(*n))
        return fail("cannot add " + e.relative + ": " + error_text());
      left -= *n;
      progress.advance(*n);
    }
    if (left != 0) return fail(e.relative + " changed while it was packed");
    return {};
  }
  std::string error_text() const {
    const char* text = archive_ ? archive_error_string(archive_.get()) : nullptr;
    return text ? text : "libarchive gave no reason";
  }

  Owned<archive, archive_write_free> archive_;
  bool ok_ = false;
};

Result<std::string> real_path(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return fail_errno(path + ": ");
  return std::string(buffer);
}

}  // namespace

Status tries_in_the_app(Status (*try_image)(const std::string& image, const std::string& empty_folder),
                        const std::string& image, const std::string& scratch_base) {
  auto scratch = PrivateDir::create(scratch_base, ".pastelo-release-trial-");
  if (!scratch) return fail("cannot make a scratch folder in " + scratch_base + ": ", scratch.error());
  auto tried = try_image(image, scratch->path());
  if (tried) return {};
  // The kind of the error selects the wording: the first two mean the app turned the image down,
  // anything else is passed on unchanged.
  if (tried.error().kind.as<InstallationError>())
    return fail("the app would refuse this image: it is not a Pastelo installation after unpacking: ", tried.error());
  if (tried.error().kind.as<UnpackError>()) return fail("the app would refuse this image: ", tried.error());
  return tried;  // the image itself cannot be read
}

Result<PackageSummary> package_install_tree(const std::string& install_dir, const std::string& image) {
  // Resolving first gives the folder its real name, which becomes the top entry of the tar, even
  // when the argument is . or a link. It also makes the comparison with the image's folder below a
  // plain text one.
  auto root = real_path(install_dir);
  if (!root) return fail("cannot read the install tree ", root.error());
  struct stat st {};
  if (::stat(root->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(install_dir + " is not a folder");
  const std::string top = name_of(*root);
  if (top.empty() || top == "/") return fail("cannot pack the root folder");
  UniqueFd root_fd(::open(root->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root_fd) return fail_errno("cannot read the install tree " + *root + ": ");
  // Only an installation: the app recognises the installed copy by its marker.
  if (auto installation = check_installation_at(root_fd.get()); !installation) {
    const std::string& why = installation.error().text;
    if (installation.error().kind == InstallationError::no_executable)
      return fail(install_dir + " has no executable " + std::string(INSTALLED_EXECUTABLE) +
                  "; give the pastelo/ folder that cmake --install made");
    return fail(install_dir + " is not a Pastelo installation: " + why +
                "; give the pastelo/ folder that cmake --install made");
  }

  auto image_folder = real_path(folder_of(image));
  if (!image_folder) return fail("cannot write the image: ", image_folder.error());
  // The slash keeps siblings apart: for /b/pastelo, an image in /b/pastelo-images is allowed and
  // one in /b/pastelo/share is not. Inside the tree, the image's own folder would change while it
  // is packed.
  if (*image_folder == *root || image_folder->starts_with(*root + "/"))
    return fail("the image " + image + " would lie inside the tree it packs");

  std::vector<TreeEntry> entries{TreeEntry{"", TreeEntry::Kind::folder}};
  if (auto collected = collect(*root, root_fd.get(), "", entries); !collected) return fail(collected.error());

  PackageSummary summary;
  for (const auto& e : entries) summary.file_bytes += e.size;
  summary.entries = entries.size();

  // Written beside IMAGE under a temporary name, tried, then renamed: IMAGE is either the
  // previous file or a whole, tried image.
  auto written = ReplacementFile::write(*image_folder + "/" + name_of(image), "", 0644);
  if (!written) return fail(written.error());
  {
    UniqueFd fd(::open(written->temporary_path().c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return fail_errno("cannot write " + written->temporary_path() + ": ");
    // Declared after fd so that it is destroyed first: on an early return libarchive may still
    // write while it is freed, which needs the descriptor open.
    ArchiveWriter writer(fd.get());
    if (auto ready = writer.ready(); !ready) return fail("cannot start the image: ", ready.error());
    Progress progress("packing " + top, summary.file_bytes);
    for (const auto& e : entries) {
      const std::string name =
          e.relative.empty() ? top + "/" : top + "/" + e.relative + (e.kind == TreeEntry::Kind::folder ? "/" : "");
      if (auto added = writer.add(name, e, *root + "/" + e.relative, progress); !added) return fail(added.error());
    }
    // The order matters: closing the archive writes its last bytes, fsync then sends them to the
    // disk, and closing the descriptor can still report a write error. The trial after this block
    // reads the file by its path.
    if (auto closed = writer.close(); !closed) return fail(closed.error());
    if (::fsync(fd.get()) != 0) return fail_errno("cannot write the image: ");
    if (auto closed = fd.close(); !closed) return fail("cannot write the image: ", closed.error());
  }
  // The image is the Linux profile's.
  if (auto tried = tries_in_the_app(try_linux_archive, written->temporary_path(), *image_folder); !tried)
    return fail(tried.error());
  auto sha = hash_image(written->temporary_path(), name_of(image));
  if (!sha) return fail(sha.error());
  if (::stat(written->temporary_path().c_str(), &st) == 0) summary.image_bytes = static_cast<std::uint64_t>(st.st_size);
  if (auto committed = written->commit(); !committed) return fail(committed.error());
  summary.sha256 = std::move(*sha);
  return summary;
}

}  // namespace pastelo::release
