#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace pastelo::clock {

// Whole milliseconds since the Unix epoch; none when the clock is before 1970.
std::optional<std::int64_t> unix_millis_now();
std::optional<std::int64_t> unix_millis(std::chrono::system_clock::time_point t);

// RFC 3339 in UTC with the offset "+00:00" and 0, 3, 6 or 9 fractional digits, as few as exact.
std::string format_rfc3339_utc(std::chrono::system_clock::time_point t);
std::string rfc3339_utc_now();

}  // namespace pastelo::clock
