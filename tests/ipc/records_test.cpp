/*
 * Compares the JSON text of each record with an exact string, so a renamed, reordered or extra key
 * fails the test. Keys come out in alphabetical order.
 */
#include "ipc/records.hpp"

#include <gtest/gtest.h>

using namespace pastelo;

// Absent optional values vanish, but false, 0 and an empty list are real values and are written: a
// default CheckUpdateData still shows its three flags, and an empty changelog becomes []. A
// default ConfigData keeps config_version at 1.
TEST(IpcRecords, WriteFieldsInOrderAndLeaveAbsentOnesOut) {
  struct Case {
    // Values are given by position, so these cases depend on the order of the records' members.
    // The lowest 64-bit number is spelled as a subtraction because its positive half does not fit
    // in a long long literal.
    std::string actual, expected;
  } cases[] = {
      {to_json_text(to_json(SelectFolderData{})), "{}"},
      {to_json_text(to_json(CheckUpdateData{})), R"({"announcement_updated":false,"force":false,"has_update":false})"},
      {to_json_text(
           to_json(CheckUpdateData{true, std::vector<std::string>{}, "https://r/x.dmg", "ab", true, true, "1.2.0"})),
       R"({"announcement_updated":true,"changelog":[],"download_url":"https://r/x.dmg","file_hash":"ab","force":true,"has_update":true,"version":"1.2.0"})"},
      {to_json_text(to_json(UpdateProgressEvent{"坏了", 0, UpdateStatus::failed})),
       R"({"error_message":"坏了","progress":0,"status":"failed"})"},
      {to_json_text(to_json(UpdateProgressEvent{std::nullopt, 42, UpdateStatus::downloading})),
       R"({"progress":42,"status":"downloading"})"},
      {to_json_text(to_json(SettingsData{AnnouncementData{std::nullopt, "Go", std::nullopt, " Hi "}, "/d", "v0.1.0"})),
       R"({"announcement":{"link_text":"Go","text":" Hi "},"save_path":"/d","version":"v0.1.0"})"},
      {to_json_text(
           to_json(ConfigData{true, 1, "1.2.0", std::vector<std::string>{"a"}, false, "1.3.0", "t", "zh-CN", "/s"})),
       R"({"changelog_shown":true,"config_version":1,"dismissed_version":"1.2.0","last_known_changelog":["a"],"last_known_force":false,"last_known_version":"1.3.0","last_update_check":"t","locale":"zh-CN","save_path":"/s"})"},
      {to_json_text(to_json(ConfigData{})), R"({"config_version":1})"},
      {to_json_text(to_json(PingData{-9223372036854775807LL - 1})), R"({"timestamp":-9223372036854775808})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}
