/*
 * Turns system clock time points into epoch milliseconds or RFC 3339 text; the two "now" functions
 * pass the current time to the matching converter.
 */
#include "support/clock.hpp"

#include <ctime>

namespace pastelo::clock {

std::optional<std::int64_t> unix_millis(std::chrono::system_clock::time_point t) {
  auto since = t.time_since_epoch();
  // Tested before the cast, which truncates toward zero: half a millisecond before 1970 would
  // otherwise come out as 0.
  if (since < std::chrono::system_clock::duration::zero()) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

std::optional<std::int64_t> unix_millis_now() { return unix_millis(std::chrono::system_clock::now()); }

std::string format_rfc3339_utc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  std::int64_t secs = ns_total / 1'000'000'000;
  std::int64_t nanos = ns_total % 1'000'000'000;
  // Division truncates toward zero, so times before 1970 need a borrow: -0.5 s gives secs 0 and
  // nanos -500,000,000, corrected to -1 and 500,000,000, which prints as 23:59:59.500.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    secs -= 1;
  }
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out(buf);
  if (nanos != 0) {
    char frac[16];
    int digits;
    long long value;
    // Picks the shortest exact group of digits, with leading zeros kept: 120,000,000 ns prints
    // ".120" and 1,500,000 ns prints ".001500".
    if (nanos % 1'000'000 == 0) {
      digits = 3, value = nanos / 1'000'000;
    } else if (nanos % 1'000 == 0) {
      digits = 6, value = nanos / 1'000;
    } else {
      digits = 9, value = nanos;
    }
    std::snprintf(frac, sizeof frac, ".%0*lld", digits, value);
    out += frac;
  }
  out += "+00:00";
  return out;
}

std::string rfc3339_utc_now() { return format_rfc3339_utc(std::chrono::system_clock::now()); }

}  // namespace pastelo::clock
