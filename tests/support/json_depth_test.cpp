/*
 * Runs json_nesting_within over a table of texts, each with a depth limit and the expected
 * verdict. The texts need not be valid JSON, since only the bracket depth outside strings is
 * judged.
 */
#include "support/json_depth.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pastelo {
namespace {

struct Case {
  const char* name;
  std::string text;
  std::size_t max_depth;
  bool within;
};

class JsonNesting : public ::testing::TestWithParam<Case> {};

TEST_P(JsonNesting, CountsOnlyBracketsOutsideStrings) {
  EXPECT_EQ(json_nesting_within(GetParam().text, GetParam().max_depth), GetParam().within);
}

// In EscapedBackslashEndsTheString the string closes after the escaped backslash, so one brace and
// three brackets give depth 4, over the limit of 3. ClosingBracketsFirst shows that stray closers
// do not use up the limit: the brace and bracket after them reach just 2.
INSTANTIATE_TEST_SUITE_P(Cases, JsonNesting,
                         ::testing::Values(Case{"Flat", R"({"a":1,"b":[1,2]})", 2, true},
                                           Case{"OneTooDeep", R"({"a":[[1]]})", 2, false},
                                           Case{"BracketsInStrings", R"({"a":"[[[[{{{{"})", 1, true},
                                           Case{"EscapedQuoteKeepsTheString", R"({"a":"\"[[[["})", 1, true},
                                           Case{"EscapedBackslashEndsTheString", R"({"a":"\\",[[[1]]]})", 3, false},
                                           Case{"MillionOpeningBrackets", std::string(1000000, '['), 64, false},
                                           Case{"ClosingBracketsFirst", "]]]]{[1]}", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pastelo
