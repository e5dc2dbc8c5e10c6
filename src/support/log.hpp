#pragma once
// Diagnostic lines on standard error. Each line is written with one write(2) so lines
// from different threads never mix. Values are written as they are, never escaped.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pastelo::log {

struct Field {
  std::string key;
  std::string value;
  bool quoted;
};

inline Field text(std::string_view key, std::string_view value) { return {std::string(key), std::string(value), true}; }
inline Field flag(std::string_view key, bool value) { return {std::string(key), value ? "true" : "false", false}; }
inline Field number(std::string_view key, long long value) { return {std::string(key), std::to_string(value), false}; }
// A bare word that is part of the message itself (hash_status=missing).
inline Field word(std::string_view key, std::string_view value) {
  return {std::string(key), std::string(value), false};
}

// level=LEVEL msg="MSG" key=value ... (no trailing newline)
std::string format_structured(std::string_view level, std::string_view msg, std::initializer_list<Field> fields);

void info(std::string_view msg, std::initializer_list<Field> fields = {});
void warn(std::string_view msg, std::initializer_list<Field> fields = {});
void error(std::string_view msg, std::initializer_list<Field> fields = {});

// A fixed text, usually followed by an error's text.
void plain(std::string_view line);

// Tests capture lines here instead of standard error; pass nullptr to restore.
using Sink = std::function<void(std::string_view line_without_newline)>;
void set_sink_for_tests(Sink sink);

}  // namespace pastelo::log
