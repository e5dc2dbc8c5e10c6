#include "update/desktop_entry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "support/system_error.hpp"
#include "support/unique_fd.hpp"

namespace pastelo {

namespace {

constexpr std::string_view PROGRAM_SUFFIX = "/bin/pastelo-app";
constexpr std::size_t MAX_ENTRY_BYTES = 64 * 1024;

// Escapes of the desktop entry's string type: a backslash is written twice.
std::string string_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The string type's escapes undone: a doubled backslash is one.
std::string string_unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
    out += text[i];
  }
  return out;
}

// The packed folder an Exec= value names, when it is exactly its program (unquoted, as the
// install step writes it, or quoted as desktop_exec_value writes it).
std::optional<std::string> packed_folder(std::string_view exec) {
  std::string program = string_unescaped(exec);
  if (program.size() >= 2 && program.front() == '"' && program.back() == '"') {
    std::string unquoted;
    for (std::size_t i = 1; i + 1 < program.size(); ++i) {
      if (program[i] == '\\' && i + 2 < program.size()) ++i;
      unquoted += program[i];
    }
    program = unquoted;
  }
  if (!program.starts_with('/') || !program.ends_with(PROGRAM_SUFFIX)) return std::nullopt;
  return program.substr(0, program.size() - PROGRAM_SUFFIX.size());
}

Result<std::string> read_entry(const UniqueFd& file) {
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return fail(errno_text());
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  if (st.st_size > static_cast<off_t>(MAX_ENTRY_BYTES)) return fail("larger than 64 KiB");
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    auto n = file.read_some(std::span(text).subspan(done));
    if (!n) return fail(n.error());
    if (*n == 0) break;
    done += *n;
  }
  text.resize(done);
  return text;
}

}  // namespace

std::string desktop_exec_value(std::string_view program) {
  constexpr std::string_view RESERVED = " \t\n\"'\\><~|&;$*?#()`";
  if (program.find_first_of(RESERVED) == std::string_view::npos) return std::string(program);
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return string_escaped(quoted);
}

Status point_desktop_entry_at(const std::string& staged_dir, const std::string& installed_dir) {
  if (installed_dir.find_first_of("\n\r") != std::string::npos) return fail("the folder name holds a line break");
  const std::string path = staged_dir + "/" + std::string(DESKTOP_ENTRY_PATH);
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) {
    if (errno == ENOENT || errno == ELOOP) return {};  // no entry, or a link: not ours to write through
    return fail(errno_text());
  }
  auto text = read_entry(file);
  if (!text) return fail(text.error());
  file.reset();

  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text->size();) {
    const std::size_t end = text->find('\n', start);
    lines.push_back(text->substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? text->size() : end + 1;
  }
  std::optional<std::string> packed;
  for (const auto& line : lines)
    if (line.starts_with("Exec=")) {
      packed = packed_folder(std::string_view(line).substr(5));
      break;
    }
  if (!packed || *packed == installed_dir) return {};

  const std::string icon_prefix = "Icon=" + string_escaped(*packed) + "/";
  for (auto& line : lines) {
    if (line.starts_with("Exec="))
      line = "Exec=" + desktop_exec_value(installed_dir + std::string(PROGRAM_SUFFIX));
    else if (line.starts_with(icon_prefix))
      line = "Icon=" + string_escaped(installed_dir) + "/" + line.substr(icon_prefix.size());
  }
  std::string rewritten;
  for (const auto& line : lines) rewritten += line + "\n";

  // Written beside and renamed over: the staged folder is ours alone.
  const std::string next = path + ".new";
  UniqueFd out(::open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!out) return fail(errno_text());
  auto written = out.write_all(rewritten);
  if (written) written = out.close();
  if (written && ::rename(next.c_str(), path.c_str()) != 0) written = fail(errno_text());
  if (!written) ::unlink(next.c_str());
  return written;
}

}  // namespace pastelo
