/*
 * Checks the UTF-8 text helpers: trimming, splitting, counting code points, and validating or
 * repairing byte sequences. Invalid bytes are part of the tested input throughout, as the helpers
 * must give a defined result for them.
 */
#include "support/text.hpp"

#include <gtest/gtest.h>

using namespace pastelo;

TEST(TextTrim, StripsUnicodeWhiteSpaceOnBothEnds) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\r\v\fx\x20", "x"},
      {"\u3000全角\u3000", "全角"},  // ideographic space
      {"\u00A0\u2009x\u2028\u0085", "x"},
      {"\u200Bx", "\u200Bx"},  // zero-width space is not White_Space
      {"   ", ""},
      {"", ""},
      {"\xFF \xFE", "\xFF \xFE"},  // invalid bytes are kept
  };
  for (const auto& c : cases) EXPECT_EQ(text::trim(c.in), c.out) << c.in;
}

TEST(TextSplit, SplitsAtRunsOfWhiteSpaceDroppingEmptyTokens) {
  // The tab, spaces and ideographic space mix into single separators, and the final carriage
  // return adds no empty token.
  auto tokens = text::split_white_space("/dev/disk2s1\t Apple_HFS \u3000 /Volumes/Tool\r");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0], "/dev/disk2s1");
  EXPECT_EQ(tokens[2], "/Volumes/Tool");
  EXPECT_TRUE(text::split_white_space(" \t ").empty());
}

TEST(TextCount, CountsCodePointsNotBytes) {
  EXPECT_EQ(text::count_code_points("ping"), 4u);
  EXPECT_EQ(text::count_code_points("你好世界"), 4u);
  // The emoji takes four bytes but counts once, so these five bytes give 2.
  EXPECT_EQ(text::count_code_points("😀a"), 2u);
  // Neither byte can begin a valid sequence, and each counts as one.
  EXPECT_EQ(text::count_code_points("\xFF\xFE"), 2u);
}

TEST(TextUtf8, ValidatesAndReplacesInvalidSequences) {
  EXPECT_TRUE(text::is_valid_utf8("héllo 你好"));
  EXPECT_FALSE(text::is_valid_utf8("\xC3"));          // truncated
  EXPECT_FALSE(text::is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(text::is_valid_utf8("\xED\xA0\x80"));  // surrogate
  // The single invalid byte becomes one U+FFFD, and the valid neighbours are untouched.
  EXPECT_EQ(text::to_valid_utf8("a\xFFz"), "a\uFFFDz");
}
