/*
 * Checks the error table and the lookups built on it: the rows themselves, the match between enum
 * values and row positions, and the message chosen for a code and a locale.
 */
#include "error/catalogue.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace pastelo;

TEST(ErrorCatalogue, HoldsUniqueSixDigitCodes) {
  std::set<std::string_view> seen;
  for (const auto& def : ERROR_DEFINITIONS) {
    EXPECT_EQ(def.code.size(), 6u);
    // insert returns false in second when the code is already in the set, which is how a duplicate
    // shows up.
    EXPECT_TRUE(seen.insert(def.code).second) << def.code;
  }
  EXPECT_EQ(ERROR_DEFINITIONS.front().name, "IPC_SUCCESS");
  EXPECT_EQ(ERROR_DEFINITIONS.back().code, "128004");
  EXPECT_EQ(ERROR_DEFINITIONS.back().http_status, 507);
}

TEST(ErrorCatalogue, EachCodeNamesItsOwnRow) {
  for (std::size_t i = 0; i < ERROR_DEFINITIONS.size(); ++i) {
    const auto id = static_cast<ErrorCode>(i);
    EXPECT_EQ(code_of(id), ERROR_DEFINITIONS[i].code);
    // Comparing addresses proves that the lookup returns the table's own row and not an equal
    // copy. An enum value is therefore a row index, and enum and table must keep the same order.
    EXPECT_EQ(&definition_of(id), &ERROR_DEFINITIONS[i]);
  }
  EXPECT_EQ(code_of(ErrorCode::internal_error), "000002");
  EXPECT_EQ(definition_of(ErrorCode::invalid_parameter).message_zh, "参数格式无效");
  EXPECT_EQ(SUCCESS_CODE, "000001");
}

// Codes are matched as whole strings, so "2" and "00002" do not find "000002". An unknown code
// gives the English fallback even for zh.
TEST(ErrorCatalogue, MessageFollowsLocaleExactlyZhOnly) {
  struct Case {
    const char* code;
    const char* locale;
    const char* expected;
  } cases[] = {
      {"000002", "zh", "内部错误，请重试"},
      {"000002", "en", "Internal error. Please try again."},
      {"000002", "zh-CN", "Internal error. Please try again."},
      {"000001", "zh", "操作成功"},
      {"121007", "zh", "Prompt 不能为空"},
      {"2", "zh", "Unknown error"},
      {"00002", "zh", "Unknown error"},
      {"999999", "zh", "Unknown error"},
      {"", "en", "Unknown error"},
  };
  for (const auto& c : cases) EXPECT_EQ(get_error_message(c.code, c.locale), c.expected) << c.code << " " << c.locale;
}
