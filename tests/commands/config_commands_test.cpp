/*
 * Runs the configuration commands through dispatch_command against a temporary configuration
 * directory, then checks both the exact JSON answer and what the stored file holds afterwards.
 * Most tests first write a record, send one request and reload the record from disk, so a right
 * answer with a wrong file still fails. Failures are provoked through the file system, and a
 * refused request must leave the file as it was. The last test covers the language in which
 * answers are given.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "command_fixture.hpp"
#include "config/store.hpp"

using namespace pastelo;
using namespace pastelo::testing;

namespace {

class ConfigCommands : public CommandTest {
 protected:
  // A stored record with every field the commands can touch.
  static constexpr const char* FULL = R"({
  "config_version": 1,
  "last_style": "ink",
  "locale": "zh-CN",
  "save_path": "/home/u/画",
  "announcement": {
    "text": "Hi",
    "detail": null,
    "link_text": null,
    "link_url": null
  },
  "last_known_version": "0.2.0",
  "last_known_changelog": [
    "a",
    "b"
  ],
  "last_update_check": "2024-05-01T10:00:00+00:00",
  "dismissed_version": "0.1.5",
  "changelog_shown": true,
  "last_known_force": false
})";

  // Reads the record back through load_config, not from the answer. If loading fails, the test is
  // marked as failed and goes on with a default record; error() is evaluated in that case alone,
  // because the assertion streams its message only on failure.
  AppConfig stored() {
    auto c = load_config();
    EXPECT_TRUE(c.has_value()) << c.error();
    return c.value_or(AppConfig{});
  }

  // Compares the raw file text, so even a rewrite with equal values but other spacing counts as a
  // write.
  void expect_refused_without_writing(const Call& c, const std::string& before) {
    EXPECT_EQ(c.only().kind, AnswerKind::reject_json) << c.only().body;
    EXPECT_EQ(read_config(), before);
  }
};

}  // namespace

TEST_F(ConfigCommands, LoadOnFirstStartCreatesFileAndAnswersWithinTheCall) {
  Call c = request("load_config_command", "{}");
  // One answer must already be there when dispatch_command returns; an answer given later from a
  // task would leave this list empty.
  ASSERT_EQ(c.answered_within_call.size(), 1u);
  EXPECT_EQ(c.only().kind, AnswerKind::resolve);
  // The data holds just the version and the save path, which starts as the downloads folder.
  // Fields without a value are left out instead of being sent as null.
  EXPECT_EQ(with_stable_id(c, c.only()), R"({"code":"000001","data":{"config_version":1,"save_path":")" + downloads() +
                                             R"("},"message":"配置加载成功","requestId":"load-config-ID"})");
  EXPECT_TRUE(std::filesystem::exists(config_file()));
}

TEST_F(ConfigCommands, LoadAnswersEveryVisibleFieldInOrderWithoutStyleOrAnnouncement) {
  write_config(FULL);
  Call c = request("load_config_command", R"({"unknown":1})");
  // The whole text is compared, so key order counts: the data keys are in alphabetical order, from
  // changelog_shown to save_path. The stored last_style and announcement must not appear, and the
  // unknown request key is ignored.
  EXPECT_EQ(with_stable_id(c, c.only()),
            R"({"code":"000001","data":{"changelog_shown":true,"config_version":1,"dismissed_version":"0.1.5",)"
            R"("last_known_changelog":["a","b"],"last_known_force":false,"last_known_version":"0.2.0",)"
            R"("last_update_check":"2024-05-01T10:00:00+00:00","locale":"zh-CN","save_path":"/home/u/画"},)"
            R"("message":"配置加载成功","requestId":"load-config-ID"})");
}

TEST_F(ConfigCommands, LoadFailureAnswersItsOwnMessageAndLeavesFile) {
  make_config_unreadable();
  Call c = request("load_config_command", "{}");
  const Answer& a = c.only();
  EXPECT_EQ(a.kind, AnswerKind::reject_json);
  const std::string stable = with_stable_id(c, a);
  // The text between the fixed start and end depends on the operating system's error, so only the
  // two ends are compared.
  EXPECT_TRUE(stable.starts_with(R"({"code":"000002","err":"Failed to read config file: )")) << stable;
  EXPECT_TRUE(stable.ends_with(R"(","message":"加载配置失败","requestId":"load-config-ID"})")) << stable;
  EXPECT_TRUE(config_is_unreadable());
}

TEST_F(ConfigCommands, SaveWithEmptyRequestWritesTheRepairedRecord) {
  write_config(R"({"config_version":1,"last_style":"crayon","save_path":"/p","announcement":null})");
  Call c = request("save_config_command", "{}");
  ASSERT_EQ(c.answered_within_call.size(), 1u);
  EXPECT_EQ(
      with_stable_id(c, c.only()),
      R"({"code":"000001","data":{"config_version":1,"save_path":"/p"},"message":"配置保存成功","requestId":"save-config-ID"})");
  // The expected file is a default record with two fields set. The null announcement is therefore
  // written back as a default AnnouncementConfig, and "crayon" must equal the default style, since
  // it is not set here. Neither shows up in the answer.
  AppConfig expected;
  expected.save_path = "/p";
  expected.announcement = AnnouncementConfig{};
  EXPECT_EQ(read_config(), serialize_config(expected));
}

TEST_F(ConfigCommands, SaveMergesOnlyTheGivenFields) {
  write_config(FULL);
  // " EN " is trimmed, matched without regard to case and stored as "en-US". The empty save path
  // is a given value, not a missing one, so it replaces the old path.
  Call c = request("save_config_command", R"({"locale":" EN ","save_path":"","dismissed_version":"0.3.0"})");
  EXPECT_EQ(c.only().kind, AnswerKind::resolve) << c.only().body;
  AppConfig after = stored();
  EXPECT_EQ(after.locale, "en-US");
  EXPECT_EQ(after.save_path, "") << "stored as sent, no trimming";
  EXPECT_EQ(after.dismissed_version, "0.3.0");
  EXPECT_EQ(after.last_style, "ink");
  EXPECT_EQ(after.last_known_version, "0.2.0");
  EXPECT_NE(c.only().body.find(R"("locale":"en-US","save_path":""})"), std::string::npos) << c.only().body;
}

TEST_F(ConfigCommands, ClearPostUpdateChangelogRemovesTheNotesAndMarksThemShown) {
  write_config(FULL);
  // A false flag must act like an absent one. This runs first because the true flag below removes
  // the very fields being checked.
  request("save_config_command", R"({"clear_post_update_changelog":false})");
  EXPECT_EQ(stored().last_known_version, "0.2.0");

  Call c = request("save_config_command", R"({"clear_post_update_changelog":true})");
  EXPECT_EQ(c.only().kind, AnswerKind::resolve);
  AppConfig after = stored();
  EXPECT_EQ(after.last_known_version, std::nullopt);
  EXPECT_EQ(after.last_known_changelog, std::nullopt);
  EXPECT_EQ(after.changelog_shown, true) << "kept so the closed notes are not due again";
  EXPECT_EQ(after.dismissed_version, "0.1.5");
  EXPECT_EQ(after.last_known_force, false);
  EXPECT_EQ(after.last_update_check, "2024-05-01T10:00:00+00:00");
  ASSERT_TRUE(after.announcement.has_value());
  EXPECT_EQ(after.announcement->text, "Hi");
}

TEST_F(ConfigCommands, UnsupportedLocaleRefusesTheWholeRequest) {
  write_config(FULL);
  const std::string before = read_config();
  // The save path and the clear flag would be valid alone. They are sent along to show that one
  // bad field stops the others from being applied.
  Call c =
      request("save_config_command", R"({"locale":"de","save_path":"/elsewhere","clear_post_update_changelog":true})");
  EXPECT_EQ(
      with_stable_id(c, c.only()),
      R"({"code":"101003","err":"Unsupported locale: de","message":"不支持的语言","requestId":"save-config-ID"})");
  expect_refused_without_writing(c, before);
}

TEST_F(ConfigCommands, SaveReportsLoadAndSaveFailuresApart) {
  // Saving first loads the stored record to merge into it, so an unreadable file fails before
  // anything is written. The code is the same as for a failed write; the message and the err text
  // tell the two apart.
  make_config_unreadable();
  Call load_failed = request("save_config_command", R"({"save_path":"/x"})");
  EXPECT_NE(load_failed.only().body.find(R"(","message":"加载现有配置失败")"), std::string::npos)
      << load_failed.only().body;
  EXPECT_NE(load_failed.only().body.find(R"("code":"000002","err":"Failed to read config file: )"), std::string::npos);
  EXPECT_EQ(load_failed.only().kind, AnswerKind::reject_json);
  EXPECT_TRUE(config_is_unreadable());
  // Ends the unreadable state, so that the second half starts from a good record and reaches the
  // writing step.
  std::filesystem::remove(config_file());

  write_config(FULL);
  std::filesystem::create_directory(config_dir_ / "config.tmp");  // the temporary file cannot be created
  Call save_failed = request("save_config_command", R"({"save_path":"/x"})");
  EXPECT_NE(save_failed.only().body.find(R"({"code":"000002","err":"Failed to create temp config file: )"),
            std::string::npos)
      << save_failed.only().body;
  EXPECT_NE(save_failed.only().body.find(R"(","message":"保存配置失败")"), std::string::npos);
  // The new record goes to a temporary file first, so a failure to create that file leaves the
  // stored text untouched.
  expect_refused_without_writing(save_failed, FULL);
}

// Every answer is said in the user's language: the stored one, else the system's; a change
// of language is answered in the new one.
TEST_F(ConfigCommands, AnswersInTheStoredLanguageElseTheSystems) {
  struct Case {
    const char* stored;  // the stored locale; none when null
    const char* system;
    const char* command;
    const char* request;
    const char* message;
  };
  // A stored locale beats the system's: "en-US" with "zh_CN.UTF-8" answers in English. With none
  // stored, "zh_TW.UTF-8" gives Chinese and "C" gives English. A successful change of locale is
  // answered in the new language, while the refused "de" is answered in the stored one.
  const Case cases[] = {
      {"en-US", "zh_CN.UTF-8", "load_config_command", "{}", "Settings loaded"},
      {"zh-CN", "en_US.UTF-8", "load_config_command", "{}", "配置加载成功"},
      {nullptr, "en_US.UTF-8", "load_config_command", "{}", "Settings loaded"},
      {nullptr, "zh_TW.UTF-8", "load_config_command", "{}", "配置加载成功"},
      {nullptr, "C", "get_settings", "{}", "Success"},
      {"zh-CN", "C", "get_settings", "{}", "操作成功"},
      {"en-US", "zh_CN.UTF-8", "update_save_path", R"({"save_path":"  "})", "Please choose a save location first"},
      {"en-US", "zh_CN.UTF-8", "save_config_command", R"({"locale":"de"})", "Unsupported language"},
      {"en-US", "zh_CN.UTF-8", "open_external_link", R"({"url":"https://evil.example/"})",
       "This link is not supported and was blocked"},
      {"zh-CN", "zh_CN.UTF-8", "save_config_command", R"({"locale":"en-US"})", "Settings saved"},
      {"en-US", "en_US.UTF-8", "save_config_command", R"({"locale":"zh-CN"})", "配置保存成功"},
      {"en-US", "zh_CN.UTF-8", "save_config_command", R"({"dismissed_version":"0.2.0"})", "Settings saved"},
  };
  for (const Case& c : cases) {
    // Earlier cases leave a file behind, since loading creates one and saving rewrites it. Without
    // this removal, a case with no stored locale would read the previous case's. Removing an
    // absent file is no error.
    std::filesystem::remove(config_file());
    if (c.stored)
      write_config(std::string(R"({"config_version":1,"locale":")") + c.stored + R"(","save_path":"/home/u"})");
    fake().system_language = c.system;
    const Call call = request(c.command, c.request);
    ASSERT_EQ(call.answers.size(), 1u) << c.command;
    // Only the message matters here, so the answer is parsed instead of being compared as text
    // with its changing request id.
    const auto body = nlohmann::json::parse(call.only().body);
    EXPECT_EQ(body.at("message"), c.message) << c.command << " " << c.request << " stored " << (c.stored ? c.stored : "none")
                                             << " system " << c.system;
  }
}
