/*
 * Reads, hashes and replaces files for the release tool through descriptors that UniqueFd closes.
 * hash_image streams a file through SHA-256 while a Progress reports the bytes, and read_text_file
 * collects a small file under a limit. ReplacementFile works in two steps: write() fills a
 * temporary file, and commit() renames it over the target. The object owns the temporary path in
 * between, and an empty temp_ means there is nothing left to remove.
 */
#include "files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "support/system_error.hpp"
#include "support/unique_fd.hpp"
#include "update/digest.hpp"

namespace pastelo::release {

namespace {

// Below this much, a step is over before a person could read a progress line.
constexpr std::uint64_t PROGRESS_FLOOR_BYTES = 4u << 20;

}  // namespace

// active_ is settled once here; when it is false, every later draw() and finish() returns at once.
// The first draw shows 0% before any work is done.
Progress::Progress(std::string label, std::uint64_t total)
    : label_(std::move(label)), total_(total), active_(total >= PROGRESS_FLOOR_BYTES && ::isatty(STDERR_FILENO)) {
  draw();
}

Progress::~Progress() { finish(); }

void Progress::advance(std::uint64_t bytes) {
  done_ += bytes;
  draw();
}

void Progress::draw() {
  if (!active_) return;
  // The cap at 100 matters when a file grows while it is read and done_ passes total_. With 12 of
  // 48 MiB done, the result is 25.
  const int percent = total_ == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(done_ * 100 / total_, 100));
  // Many blocks can fall within one percent, so the line is rewritten only when the number
  // changes; shown_ starts at -1 to let 0% through.
  if (percent == shown_) return;
  shown_ = percent;
  std::fprintf(stderr, "\r%s: %3d%% (%.1f of %.1f MiB)", label_.c_str(), percent, done_ / 1048576.0,
               total_ / 1048576.0);
  std::fflush(stderr);
}

void Progress::finish() {
  if (!active_) return;
  // Makes a second call, such as the destructor's after an explicit finish(), print no further
  // newline.
  active_ = false;
  std::fputc('\n', stderr);
}

Result<std::string> hash_image(const std::string& path, const std::string& label) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return fail_errno("cannot open " + path + ": ");
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return fail_errno("cannot read " + path + ": ");
  if (!S_ISREG(st.st_mode)) return fail(path + " is not a regular file");
  // The size only scales the progress line; the digest covers whatever is read up to end of file.
  // On an early return the destructor ends the line before an error is printed.
  Progress progress("hashing " + (label.empty() ? name_of(path) : label), static_cast<std::uint64_t>(st.st_size));
  Sha256 sha;
  std::vector<char> block(1 << 16);
  for (;;) {
    auto n = file.read_some(block);
    if (!n) return fail("cannot read " + path + ": ", n.error());
    if (*n == 0) break;
    sha.update(std::string_view(block.data(), *n));
    progress.advance(*n);
  }
  return sha.hex_digest();
}

Result<std::string> read_text_file(const std::string& path, std::size_t max_bytes) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the S_ISREG
  // test then refuses.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) return fail_errno("cannot open " + path + ": ");
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return fail_errno("cannot read " + path + ": ");
  if (!S_ISREG(st.st_mode)) return fail(path + " is not a regular file");
  std::string text;
  char block[8192];
  for (;;) {
    auto n = file.read_some(block);
    if (!n) return fail("cannot read " + path + ": ", n.error());
    if (*n == 0) break;
    // Counts the bytes actually read, not st_size, so a file that grows meanwhile is still held to
    // the limit. Exactly max_bytes is accepted.
    if (text.size() + *n > max_bytes) return fail(path + " is larger than " + std::to_string(max_bytes) + " bytes");
    text.append(block, *n);
  }
  return text;
}

Result<ReplacementFile> ReplacementFile::write(const std::string& path, std::string_view content, mode_t mode) {
  // "out/update.json" gives "out/.update.json.XXXXXX". mkostemp overwrites the X's in place, hence
  // the writable, NUL-terminated buffer below.
  std::string pattern = folder_of(path) + "/." + name_of(path) + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  UniqueFd fd(::mkostemp(buffer.data(), O_CLOEXEC));
  if (!fd) return fail_errno("cannot write beside " + path + ": ");
  // From here on, each failed return destroys this object, which removes the temporary file.
  ReplacementFile file(buffer.data(), path);
  if (::fchmod(fd.get(), mode) != 0) return fail_errno("cannot write " + file.temp_ + ": ");
  if (auto written = fd.write_all(content); !written) return fail("cannot write " + file.temp_ + ": ", written.error());
  // Flushed before any rename can happen, so that a crash after commit() does not leave the
  // target's name on content that never reached the disk.
  if (::fsync(fd.get()) != 0) return fail_errno("cannot write " + file.temp_ + ": ");
  if (auto closed = fd.close(); !closed) return fail("cannot write " + file.temp_ + ": ", closed.error());
  return file;
}

// exchange leaves the source's temp_ empty for certain, so its destructor cannot unlink the file
// that now belongs to the new object.
ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : temp_(std::exchange(other.temp_, {})), target_(std::move(other.target_)) {}

ReplacementFile::~ReplacementFile() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

Status ReplacementFile::commit() {
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail_errno("cannot replace " + target_ + ": ");
  // The temporary name is gone after the rename. When the rename fails, temp_ is kept and the
  // destructor removes the file.
  temp_.clear();
  return {};
}

std::string folder_of(const std::string& path) {
  // "a/b" gives "a", "/b" gives "/", and "b" gives ".", so a "/name" can be appended to the
  // result.
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  // Trailing slashes are dropped first, so "images/new/" gives "new" instead of an empty name.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace pastelo::release
