/*
 * Checks which locale names are mapped to the two supported ones and which stored values migration
 * repairs.
 */
#include <gtest/gtest.h>

#include "config/app_config.hpp"

using namespace pastelo;

TEST(NormalizeLocale, MapsZhAndEnFamiliesAndRefusesTheRest) {
  // The language must be the whole name or end at a hyphen, so "zhx", "english" and "zh_CN" are
  // refused; letter case and outer spaces, U+3000 included, do not matter.
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {" ZH-tw ", "zh-CN"},    {"zh", "zh-CN"},       {"zh-Hans-CN", "zh-CN"},
      {"en-GB", "en-US"},      {"EN", "en-US"},       {"\u3000en\u3000", "en-US"},
      {"zh_CN", std::nullopt}, {"fr", std::nullopt},  {"zhx", std::nullopt},
      {"", std::nullopt},      {"   ", std::nullopt}, {"english", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_locale(c.in), c.out) << c.in;
}

TEST(AppConfigMigrate, RepairsVersionZeroAndEmptyStyleOnly) {
  AppConfig c;
  c.config_version = 0;
  c.last_style = "";
  c.migrate();
  EXPECT_EQ(c.config_version, 1u);
  EXPECT_EQ(c.last_style, "crayon");
  // Blanks are not empty and 7 is not 0, so both stay.
  c.last_style = "  ";
  c.config_version = 7;
  c.migrate();
  EXPECT_EQ(c.last_style, "  ");
  EXPECT_EQ(c.config_version, 7u);
}
