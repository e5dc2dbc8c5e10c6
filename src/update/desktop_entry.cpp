#include "update/desktop_entry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "support/beneath.hpp"
#include "support/system_error.hpp"
#include "support/unique_fd.hpp"

namespace pastelo {

namespace {

constexpr std::string_view PROGRAM_SUFFIX = "/bin/pastelo-app";
constexpr std::string_view ENTRY_FOLDER = "share/applications";
constexpr std::string_view ENTRY_NAME = "com.norvale.pastelo-app.desktop";
constexpr std::string_view MAIN_GROUP = "[Desktop Entry]";
constexpr std::string_view ACTION_GROUP_PREFIX = "[Desktop Action ";
constexpr std::size_t MAX_ENTRY_BYTES = 64 * 1024;

// The string type's escapes (\s \n \t \r \\), as this file writes them: a backslash twice.
std::string string_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A value with the string type's escapes undone, and for each character of the result the
// offset in `raw` where it began.
struct Unescaped {
  std::string text;
  std::vector<std::size_t> raw_offset;
};

Unescaped string_unescaped(std::string_view raw) {
  Unescaped out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    out.raw_offset.push_back(i);
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      const char next = raw[i + 1];
      const char meant = next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
      if (next == 's' || next == 'n' || next == 't' || next == 'r' || next == '\\') {
        out.text += meant;
        ++i;
        continue;
      }
    }
    out.text += raw[i];
  }
  return out;
}

// An Exec= value split into its program (quotes, escapes and %% undone) and the rest as
// written in the file (arguments and field codes, kept byte for byte).
struct ExecValue {
  std::string program;
  std::string rest;
};

std::optional<ExecValue> split_exec(std::string_view raw) {
  const Unescaped value = string_unescaped(raw);
  const std::string& e = value.text;
  std::string quoted_program;
  std::size_t end = 0;
  if (!e.empty() && e.front() == '"') {
    std::size_t i = 1;
    for (; i < e.size() && e[i] != '"'; ++i) {
      if (e[i] == '\\' && i + 1 < e.size()) ++i;
      quoted_program += e[i];
    }
    if (i >= e.size()) return std::nullopt;  // no closing quote
    end = i + 1;
  } else if (e.starts_with('/') && e.ends_with(PROGRAM_SUFFIX)) {
    // The whole value, blanks and all, as cmake --install writes it: no quotes, no arguments.
    end = e.size();
    quoted_program = e;
  } else {
    end = std::min(e.find(' '), e.size());
    quoted_program = e.substr(0, end);
  }
  ExecValue split;
  for (std::size_t i = 0; i < quoted_program.size(); ++i) {
    if (quoted_program[i] == '%' && i + 1 < quoted_program.size() && quoted_program[i + 1] == '%') ++i;
    split.program += quoted_program[i];
  }
  split.rest = end < e.size() ? std::string(raw.substr(value.raw_offset[end])) : "";
  return split;
}

Result<std::string> read_entry(const UniqueFd& file) {
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return fail_errno("");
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

// "Key=value" or "Key = value": the key and the raw value, for the keys this step rewrites.
std::optional<std::string_view> value_of(std::string_view line, std::string_view key) {
  if (!line.starts_with(key)) return std::nullopt;
  std::string_view rest = line.substr(key.size());
  while (rest.starts_with(' ')) rest.remove_prefix(1);
  if (!rest.starts_with('=')) return std::nullopt;
  rest.remove_prefix(1);
  while (rest.starts_with(' ')) rest.remove_prefix(1);
  return rest;
}

}  // namespace

std::string desktop_exec_value(std::string_view program) {
  constexpr std::string_view RESERVED = " \t\n\"'\\><~|&;$*?#()`";
  std::string argument;
  const bool quote = program.find_first_of(RESERVED) != std::string_view::npos;
  if (quote) argument += '"';
  for (char c : program) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
    if (c == '%') argument += '%';  // a lone % starts a field code
    argument += c;
  }
  if (quote) argument += '"';
  return string_escaped(argument);
}

Status point_desktop_entry_at(const std::string& staged_dir, const std::string& installed_dir) {
  if (installed_dir.find_first_of("\n\r") != std::string::npos) return fail("the folder name holds a line break");
  UniqueFd staged(::open(staged_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!staged) return fail_errno("");
  // The image made this tree: a link anywhere on the way is not followed, and then there is
  // no entry of ours to write.
  auto folder = open_beneath(staged.get(), ENTRY_FOLDER, O_RDONLY | O_DIRECTORY);
  if (!folder) {
    const int error = folder.error().error_number;
    return error == ENOENT || error == ELOOP || error == ENOTDIR ? Status{} : fail(folder.error());
  }
  UniqueFd file(::openat(folder->get(), std::string(ENTRY_NAME).c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) return errno == ENOENT || errno == ELOOP ? Status{} : fail_errno("");
  auto text = read_entry(file);
  if (!text) return fail(text.error());
  file.reset();

  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text->size();) {
    const std::size_t end = text->find('\n', start);
    lines.push_back(text->substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? text->size() : end + 1;
  }

  // The packed folder: the one the main group's program lies in.
  std::optional<std::string> packed;
  {
    bool in_main = false;
    for (const auto& line : lines) {
      if (line.starts_with('[')) in_main = line == MAIN_GROUP;
      if (auto value = in_main ? value_of(line, "Exec") : std::nullopt) {
        auto exec = split_exec(*value);
        if (exec && exec->program.starts_with('/') && exec->program.ends_with(PROGRAM_SUFFIX))
          packed = exec->program.substr(0, exec->program.size() - PROGRAM_SUFFIX.size());
        break;
      }
    }
  }
  if (!packed || *packed == installed_dir) return {};
  const std::string packed_program = *packed + std::string(PROGRAM_SUFFIX);
  const std::string installed_program = installed_dir + std::string(PROGRAM_SUFFIX);

  enum class Group { main, action, other } group = Group::other;
  for (auto& line : lines) {
    if (line.starts_with('[')) {
      group = line == MAIN_GROUP ? Group::main : line.starts_with(ACTION_GROUP_PREFIX) ? Group::action : Group::other;
      continue;
    }
    if (group == Group::other) continue;
    if (auto value = value_of(line, "Exec")) {
      if (auto exec = split_exec(*value); exec && exec->program == packed_program)
        line = "Exec=" + desktop_exec_value(installed_program) + exec->rest;
    } else if (auto try_exec = value_of(line, "TryExec"); try_exec && group == Group::main) {
      if (string_unescaped(*try_exec).text == packed_program) line = "TryExec=" + string_escaped(installed_program);
    } else if (auto icon = value_of(line, "Icon")) {
      const std::string path = string_unescaped(*icon).text;
      if (path.starts_with(*packed + "/")) line = "Icon=" + string_escaped(installed_dir + path.substr(packed->size()));
    }
  }
  std::string rewritten;
  for (const auto& line : lines) rewritten += line + "\n";

  // Written beside and renamed over, in the folder opened above: the staged tree is ours alone.
  const std::string next = std::string(ENTRY_NAME) + ".new";
  UniqueFd out(::openat(folder->get(), next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!out) return fail_errno("");
  auto written = out.write_all(rewritten);
  if (written) written = out.close();
  if (written && ::renameat(folder->get(), next.c_str(), folder->get(), std::string(ENTRY_NAME).c_str()) != 0)
    written = fail_errno("");
  if (!written) ::unlinkat(folder->get(), next.c_str(), 0);
  return written;
}

}  // namespace pastelo
