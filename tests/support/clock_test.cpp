/*
 * Checks how a time point becomes RFC 3339 text in UTC and Unix milliseconds. The fraction cases
 * expect 0, 3, 6 or 9 digits.
 */
#include "support/clock.hpp"

#include <gtest/gtest.h>

using namespace pastelo;
using namespace std::chrono;

TEST(ClockRfc3339, UsesFewestExactFractionDigitsAndUtcOffset) {
  const auto base = system_clock::time_point(seconds(1700000000));  // 2023-11-14T22:13:20Z
  struct Case {
    nanoseconds extra;
    const char* expected;
  } cases[] = {
      {nanoseconds(0), "2023-11-14T22:13:20+00:00"},
      {milliseconds(120), "2023-11-14T22:13:20.120+00:00"},
      {microseconds(123456), "2023-11-14T22:13:20.123456+00:00"},
      {nanoseconds(5), "2023-11-14T22:13:20.000000005+00:00"},
  };
  // Nanoseconds do not convert implicitly to a coarser clock duration, so the cast keeps this
  // building where system_clock ticks more slowly.
  for (const auto& c : cases)
    EXPECT_EQ(clock::format_rfc3339_utc(base + duration_cast<system_clock::duration>(c.extra)), c.expected);
}

TEST(ClockMillis, IsNoneBeforeTheEpoch) {
  EXPECT_EQ(clock::unix_millis(system_clock::time_point(milliseconds(1234567))), 1234567);
  // One millisecond before the epoch already gives no value, not -1.
  EXPECT_FALSE(clock::unix_millis(system_clock::time_point(milliseconds(-1))).has_value());
}
