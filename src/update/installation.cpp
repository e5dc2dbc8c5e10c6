/*
 * Decides whether a folder is an installation by reading its marker and then looking at its
 * program. A path is first opened as a directory descriptor, and both lookups start from that
 * descriptor, so they concern the same folder even if the path is renamed meanwhile. The marker
 * comes first, so a folder lacking both is reported as no_marker.
 */
#include "update/installation.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "support/beneath.hpp"
#include "support/system_error.hpp"
#include "support/unique_fd.hpp"

namespace pastelo {

namespace {

constexpr std::size_t MAX_MARKER_BYTES = 4096;

std::unexpected<Error> bad_marker(std::string_view what, int error_number = 0) {
  return fail(InstallationError::bad_marker, std::string(INSTALLATION_MARKER_PATH) + " " + std::string(what),
              error_number);
}

Status check_marker(int dir) {
  // The file type is known only after opening, so O_NONBLOCK keeps a FIFO at this name from
  // blocking the open until a writer appears.
  auto marker = open_beneath(dir, INSTALLATION_MARKER_PATH, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!marker) {
    const int error = marker.error().error_number;
    // ENOTDIR counts as absent too, as when "share" is a plain file; other errors, such as EACCES,
    // leave open that a marker exists.
    if (error == ENOENT || error == ENOTDIR)
      return fail(InstallationError::no_marker, "it has no " + std::string(INSTALLATION_MARKER_PATH), error);
    return bad_marker("cannot be read: " + marker.error().text, error);
  }
  struct stat st {};
  if (::fstat(marker->get(), &st) != 0) return bad_marker("cannot be read: " + errno_text(), errno);
  if (!S_ISREG(st.st_mode)) return bad_marker("is not a regular file");
  if (st.st_size > static_cast<off_t>(MAX_MARKER_BYTES)) return bad_marker("is larger than 4 KiB");
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  // A read may return less than asked, hence the loop; if the file shrank since fstat, the zero
  // read ends it and the resize drops the unread tail.
  std::size_t done = 0;
  while (done < text.size()) {
    auto n = marker->read_some(std::span(text).subspan(done));
    if (!n) return bad_marker("cannot be read: " + n.error().text, n.error().error_number);
    if (*n == 0) break;
    done += *n;
  }
  text.resize(done);

  std::map<std::string, std::string, std::less<>> values;
  for (std::size_t start = 0; start < text.size();) {
    // A last line without "\n" ends at text.size(): for "a=1", end is 3 and start becomes 4, which
    // stops the loop.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // The first "=" splits and nothing is trimmed: "a=b=c" gives "b=c", while "layout = 1" yields
    // the key "layout " and is later refused as naming no layout.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) return bad_marker("has a line that is not KEY=VALUE");
    // emplace keeps the first value and reports the repeat, so even unknown keys may not occur
    // twice.
    if (!values.emplace(line.substr(0, eq), line.substr(eq + 1)).second)
      return bad_marker("names " + std::string(line.substr(0, eq)) + " twice");
  }
  const auto product = values.find("product");
  if (product == values.end()) return bad_marker("names no product");
  if (product->second != INSTALLATION_PRODUCT) return bad_marker("names another product");
  const auto layout = values.find("layout");
  if (layout == values.end()) return bad_marker("names no layout");
  // Compared as text, so "01" is refused; the cut to 20 bytes keeps the message short.
  if (layout->second != INSTALLATION_LAYOUT)
    return bad_marker("has layout " + layout->second.substr(0, 20) + ", which this version does not know");
  return {};
}

}  // namespace

Status check_installation_at(int dir) {
  if (auto marker = check_marker(dir); !marker) return marker;
  // O_PATH: a program its owner may only run is still checked; a link at its name is
  // opened as the link, and refused as no regular file.
  auto program = open_beneath(dir, INSTALLED_EXECUTABLE, O_PATH);
  struct stat st {};
  if (!program || ::fstat(program->get(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
    return fail(InstallationError::no_executable, "it has no executable " + std::string(INSTALLED_EXECUTABLE));
  return {};
}

Status check_installation(const std::string& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    // Saved at once, since building the message may change errno.
    const int error = errno;
    return fail(InstallationError::unopenable,
                error == ELOOP ? "the folder is a link" : "the folder cannot be opened: " + system_error_text(error),
                error);
  }
  return check_installation_at(fd.get());
}

std::string_view error_kind_name(InstallationError kind) {
  switch (kind) {
    case InstallationError::unopenable: return "InstallationError::unopenable";
    case InstallationError::no_marker: return "InstallationError::no_marker";
    case InstallationError::bad_marker: return "InstallationError::bad_marker";
    case InstallationError::no_executable: return "InstallationError::no_executable";
  }
  return "InstallationError::?";
}

}  // namespace pastelo
