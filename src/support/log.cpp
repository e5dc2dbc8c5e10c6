/*
 * Builds one text line per message and hands it to the installed sink or, without one, to standard
 * error. The level functions pass through format_structured first; plain goes straight to
 * write_line. The sink is shared by all threads, so it is read, called and replaced under one
 * mutex.
 */
#include "support/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace pastelo::log {
namespace {

std::mutex sink_mutex;
Sink sink;

void write_line(std::string line) {
  {
    // Held while the sink runs, so a sink must not log or replace itself: the mutex is not
    // recursive.
    std::lock_guard lock(sink_mutex);
    if (sink) {
      sink(line);
      return;
    }
  }
  line.push_back('\n');
  // One write per line keeps lines from different threads whole.
  const char* p = line.data();
  std::size_t left = line.size();
  // Normally one pass. If write takes 30 of 50 bytes, the next pass sends the remaining 20.
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    // Any other failure drops the rest of the line, and the caller is not told.
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void structured(std::string_view level, std::string_view msg, std::initializer_list<Field> fields) {
  write_line(format_structured(level, msg, fields));
}

}  // namespace

std::string format_structured(std::string_view level, std::string_view msg, std::initializer_list<Field> fields) {
  std::string line;
  line.reserve(64 + msg.size());
  line.append("level=").append(level).append(" msg=\"").append(msg).append("\"");
  for (const Field& f : fields) {
    line.append(" ").append(f.key).append("=");
    if (f.quoted) {
      line.append("\"").append(f.value).append("\"");
    } else {
      line.append(f.value);
    }
  }
  return line;
}

void info(std::string_view msg, std::initializer_list<Field> fields) { structured("INFO", msg, fields); }
void warn(std::string_view msg, std::initializer_list<Field> fields) { structured("WARN", msg, fields); }
void error(std::string_view msg, std::initializer_list<Field> fields) { structured("ERROR", msg, fields); }
void plain(std::string_view line) { write_line(std::string(line)); }

void set_sink_for_tests(Sink s) {
  std::lock_guard lock(sink_mutex);
  sink = std::move(s);
}

}  // namespace pastelo::log
