/*
 * Feeds small HTML pages to read_entry_page_looks and compares the title and background colour it
 * finds. The cases fix what counts as a match: tag and attribute names in any case, values with or
 * without quotes, and hex colours only. Anything missing or unusable gives an empty string, not an
 * error.
 */
#include "assets/entry_page.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pastelo::assets {
namespace {

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. An empty title or background means that nothing is to be found.
struct LooksCase {
  std::string name;
  std::string html;
  std::string title;
  std::string background;
};

class EntryPageLooksRules : public ::testing::TestWithParam<LooksCase> {};

TEST_P(EntryPageLooksRules, ReadsTitleAndThemeColourFromTheHead) {
  const auto& c = GetParam();
  const auto looks = read_entry_page_looks(c.html);
  EXPECT_EQ(looks.title, c.title);
  EXPECT_EQ(looks.background, c.background);
}

// Colours come out as six lower-case hex digits: "#FFF8F0" gives "#fff8f0", and "#abc" gives
// "#aabbcc" by doubling each digit. Titles lose the white space around them and have entities
// decoded, so "A &amp; B" gives "A & B". A title without its closing tag counts as none.
INSTANTIATE_TEST_SUITE_P(
    Pages, EntryPageLooksRules,
    ::testing::Values(
        LooksCase{"the_entry_page",
                  "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\" />\n"
                  "<meta name=\"theme-color\" content=\"#fff8f0\" />\n<title>Pastelo - 儿童绘画创作工具</title></head>"
                  "<body><div id=\"root\"></div></body></html>",
                  "Pastelo - 儿童绘画创作工具", "#fff8f0"},
        LooksCase{"attributes_in_any_order_case_and_quotes",
                  "<HEAD><META content='#FFF8F0' NAME=Theme-Color><TITLE>\n  A &amp; B\t</TITLE></HEAD>", "A & B",
                  "#fff8f0"},
        LooksCase{"short_hex_and_unquoted", "<head><meta name=theme-color content=#abc></head>", "", "#aabbcc"},
        LooksCase{"names_and_functions_are_not_taken",
                  "<head><meta name=\"theme-color\" content=\"rgb(1,2,3)\"><title>t</title></head>", "t", ""},
        LooksCase{"a_colour_for_one_scheme_only_is_not_the_page_background",
                  "<head><meta name=\"theme-color\" media=\"(prefers-color-scheme: dark)\" content=\"#000000\">"
                  "<meta name=\"theme-color\" content=\"#fff8f0\"></head>",
                  "", "#fff8f0"},
        LooksCase{
            "other_metas_and_lookalike_attributes_are_skipped",
            "<head><meta data-name=\"theme-color\" content=\"#111111\"><meta name=\"viewport\" content=\"#222222\">"
            "</head>",
            "", ""},
        LooksCase{"a_title_in_the_body_is_not_the_page_title",
                  "<head></head><body><svg><title>icon</title></svg></body>", "", ""},
        LooksCase{"nothing_at_all", "", "", ""}, LooksCase{"unclosed_tags", "<head><title>half", "", ""}),
    [](const ::testing::TestParamInfo<LooksCase>& info) { return info.param.name; });

}  // namespace
}  // namespace pastelo::assets
