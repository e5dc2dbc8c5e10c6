/*
 * Checks which version texts parse_semver accepts and how the parsed versions compare. Equality
 * and order both take build metadata into account, so the two stay consistent with each other.
 */
#include "support/semver.hpp"

#include <gtest/gtest.h>

using namespace pastelo;

namespace {
// A text that does not parse is recorded as a failure, and the test goes on with a default SemVer.
SemVer v(const char* s) {
  auto r = parse_semver(s);
  EXPECT_TRUE(r.has_value()) << s << ": " << (r ? "" : r.error().text);
  return r.value_or(SemVer{});
}
}  // namespace

TEST(SemVerParse, RefusesNonStrictTexts) {
  // Leading zeros are refused in the numbers and in numeric pre-release parts, yet "1.0.0+001"
  // below is accepted because build metadata may have them.
  for (const char* bad : {"v1.2.0", " 1.2.0", "1.2.0 ", "1.2", "01.2.0", "1.02.0", "1.2.3-01", "1.2.3-", "1.2.3+",
                          "1.2.3-a..b", "1.2.3+a_b", "", "1.2.3.4", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semver(bad).has_value()) << bad;
  for (const char* good : {"0.1.0", "1.0.0-beta.2", "1.0.0-0.3.7", "1.0.0+001", "1.0.0-x-y.1+build.5"})
    EXPECT_TRUE(parse_semver(good).has_value()) << good;
}

TEST(SemVerOrder, FollowsPrecedenceThenBuildMetadata) {
  // Each is strictly lower than the next.
  const char* ascending[] = {
      "0.1.0",      "0.1.0+1",      "0.1.0+2",      "0.1.0+a",       "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta", "1.0.0-beta.1", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",  "1.0.0",         "1.0.0+0",
      "1.0.0+1.1",  "2.0.0",        "10.0.0"};
  // Checking neighbours is enough to pin the sequence. Numeric parts compare as numbers, so beta.2
  // comes before beta.11, and numbers rank below words, so +2 comes before +a.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(v(ascending[i + 1]), v(ascending[i]));
  }
}

TEST(SemVerEquality, IncludesBuildMetadata) {
  EXPECT_EQ(v("0.1.0"), v("0.1.0"));
  EXPECT_NE(v("0.1.0"), v("0.1.0+1"));
  EXPECT_EQ(v("1.0.0-rc.1+b"), v("1.0.0-rc.1+b"));
}
