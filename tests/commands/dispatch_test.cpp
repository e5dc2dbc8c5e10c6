/*
 * Sends command names with argument texts through the dispatcher and checks who answers, on which
 * thread, how often and with what. A name outside the catalogue is left unhandled. A known one
 * gives either a plain refusal text, when its arguments cannot be read, or the outcome of its
 * handler. Nearly all cases go through the fixture's helpers, where `call` takes the whole
 * argument text and `request` the object under the `request` key. The concurrency test dispatches
 * directly with its own responders and must wait for the tasks before it reads them.
 */
#include <gtest/gtest.h>

#include "command_fixture.hpp"
#include "commands/catalogue.hpp"
#include "config/store.hpp"
#include "support/text.hpp"

using namespace pastelo;
using namespace pastelo::testing;

namespace {

class Dispatch : public CommandTest {
 protected:
  // The hostile cases compare the file with this text byte for byte. `/kept` also turns up in the
  // answers of the commands that read the configuration, which shows that they used this file.
  static constexpr const char* STORED = R"({"config_version":1,"last_style":"crayon","save_path":"/kept"})";
};

// Splits the catalogue in two: whatever is not marked `main_thread` counts as async, so a new kind
// of `Runs` would land in the async half and be held to its checks.
std::vector<CommandInfo> commands_that_run(bool on_main_thread) {
  std::vector<CommandInfo> out;
  for (const CommandInfo& c : COMMAND_CATALOGUE)
    if ((c.runs == Runs::main_thread) == on_main_thread) out.push_back(c);
  return out;
}

// Gives balanced and therefore valid JSON: depth 3 yields `[[[]]]`, and depth 100000 yields 200000
// characters.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

// Names match exactly. A different case, a trailing space, a longer name or a hyphen for the
// underscore all miss. `get-settings` is the prefix used in request ids, not the command name
// `get_settings`.
TEST_F(Dispatch, UnknownNamesAreNotHandledAndNotAnswered) {
  for (std::string_view name : {"Ping", "PING", "ping ", "", "Greet", "load_config", "get-settings", "pingx"}) {
    Call c = request(name, "{}");
    EXPECT_FALSE(c.handled) << name;
    EXPECT_TRUE(c.answers.empty()) << name;
  }
  // The explicit length keeps the NUL as a fifth character. Without it the string would end at the
  // NUL and become plain `ping`, which is handled.
  const std::string with_nul("ping\0", 5);
  EXPECT_FALSE(request(with_nul, "{}").handled);
}

TEST_F(Dispatch, MainThreadCommandsRefuseWithinTheCallAndAsyncOnesFromAWorker) {
  // With an empty list the loops below would pass without checking anything, so both halves must
  // have entries.
  ASSERT_FALSE(commands_that_run(true).empty());
  ASSERT_FALSE(commands_that_run(false).empty());
  for (const CommandInfo& command : commands_that_run(true)) {
    const std::string_view name = command.name;
    // An array is valid JSON but not an argument object, so this one input suits each command
    // without any command-specific fields.
    Call c = call(name, "[]");
    EXPECT_TRUE(c.handled) << name;
    ASSERT_EQ(c.answered_within_call.size(), 1u) << name;
    EXPECT_EQ(c.only().thread, std::this_thread::get_id()) << name;
  }
  for (const CommandInfo& command : commands_that_run(false)) {
    const std::string_view name = command.name;
    Call c = call(name, "[]");
    EXPECT_TRUE(c.handled) << name;
    EXPECT_NE(c.only().thread, std::this_thread::get_id()) << name;
    // The refusal names the command's own top-level argument, taken from the catalogue: most
    // requests sit under `request`, while a command such as `greet` reads `name`.
    EXPECT_EQ(c.only().body, "invalid args `" + std::string(command.argument) + "` for command `" + std::string(name) +
                                 "`: the arguments are not a JSON object but array");
  }
}

// Every hostile request answers exactly once, with the bridge's refusal or an envelope,
// and a refused call leaves the configuration file as it was.
TEST_F(Dispatch, HostileRequestsAnswerOnceAndNeverWriteTheFile) {
  // `contains` is a fragment that must occur somewhere in the body, so a case can pin down the
  // telling part and leave out a changing request id.
  struct Case {
    std::string name;
    std::string args;
    AnswerKind kind;
    std::string contains;
  };
  // 8 << 20 is 8388608, the length that the `ping` refusal in the table must report.
  const std::string huge(8 << 20, 'z');
  // Deep enough that a reader using one stack frame per level would risk running out of stack.
  const std::string deep = nested_arrays(100000);
  const std::vector<Case> cases = {
      // wrong types and nulls where a value is required
      {"update_save_path", R"({"request":{"save_path":null}})", AnswerKind::reject_text,
       "invalid args `request` for command `update_save_path`: invalid type for field `save_path`: expected a string, "
       "found null"},
      {"update_save_path", R"({"request":{"save_path":false}})", AnswerKind::reject_text, "found boolean"},
      {"update_save_path", R"({"request":{}})", AnswerKind::reject_text, "missing field `save_path`"},
      {"open_external_link", R"({"request":{"url":null}})", AnswerKind::reject_text,
       "invalid args `request` for command `open_external_link`: invalid type for field `url`: expected a string, "
       "found null"},
      {"open_external_link", R"({"request":{"link":"https://x"}})", AnswerKind::reject_text, "missing field `url`"},
      {"save_config_command", R"({"request":{"save_path":7}})", AnswerKind::reject_text,
       "invalid args `request` for command `save_config_command`: invalid type for field `save_path`"},
      {"save_config_command", R"({"request":{"clear_post_update_changelog":1}})", AnswerKind::reject_text,
       "expected a boolean, found number"},
      {"save_config_command", R"({"request":null})", AnswerKind::reject_text,
       "invalid args `request` for command `save_config_command`: expected an object, found null"},
      {"load_config_command", R"({"request":"{}"})", AnswerKind::reject_text, "expected an object, found string"},
      {"get_settings", R"({"request":0})", AnswerKind::reject_text, "expected an object, found number"},
      {"select_folder", R"({})", AnswerKind::reject_text,
       "invalid args `request` for command `select_folder`: the argument is missing"},
      {"check_update", R"({"request":null})", AnswerKind::reject_text,
       "for command `check_update`: expected an object"},
      {"start_update", R"({"request":["go"]})", AnswerKind::reject_text,
       "for command `start_update`: expected an object"},
      {"ping", R"({"request":{"message":["hi"]}})", AnswerKind::reject_text, "found array"},
      {"greet", R"({"name":null})", AnswerKind::reject_text,
       "invalid args `name` for command `greet`: expected a string"},
      {"greet", R"({"request":{}})", AnswerKind::reject_text,
       "invalid args `name` for command `greet`: the argument is missing"},
      // unreadable argument text
      {"update_save_path", "", AnswerKind::reject_text, "the arguments are not valid JSON"},
      {"update_save_path", "null", AnswerKind::reject_text, "the arguments are not a JSON object but null"},
      {"update_save_path", R"({"request":{"save_path":"/a"})", AnswerKind::reject_text, "not valid JSON"},
      {"update_save_path", "{\"request\":{\"save_path\":\"/bad\xC3\x28\"}}", AnswerKind::reject_text, "not valid JSON"},
      {"update_save_path", R"({"request":{"save_path":"/\udc00"}})", AnswerKind::reject_text, "not valid JSON"},
      {"greet", "{\"name\":\"\xF0\x9F\x98\"}", AnswerKind::reject_text, "not valid JSON"},
      // deep nesting
      {"save_config_command", R"({"request":)" + deep + "}", AnswerKind::reject_text,
       "expected an object, found array"},
      {"update_save_path", R"({"request":{"save_path":)" + deep + "}}", AnswerKind::reject_text, "found array"},
      {"update_save_path", std::string(200000, '[') + "{", AnswerKind::reject_text, "not valid JSON"},
      {"ping", R"({"request":{"deep":)" + deep + R"(,"message":"ok"}})", AnswerKind::resolve,
       R"("message":"pong: ok")"},
      // huge strings
      {"ping", R"({"request":{"message":")" + huge + R"("}})", AnswerKind::reject_json,
       "ping.message length 8388608 exceeds max 20"},
      {"open_external_link", R"({"request":{"url":"https://evil.example/)" + huge + R"("}})", AnswerKind::reject_json,
       R"("code":"101003")"},
      {"get_settings", R"({"request":{"padding":")" + huge + R"("}})", AnswerKind::resolve, R"("save_path":"/kept")"},
      // unknown keys
      {"load_config_command", R"({"request":{"save_path":"/ignored","x":{"y":[1,2]}},"extra":true})",
       AnswerKind::resolve, R"("save_path":"/kept")"},
      {"update_save_path", R"({"request":{"save_path":"   ","path":"/x"}})", AnswerKind::reject_json,
       R"("code":"101002")"},
      {"open_external_link", R"({"request":{"url":"","href":"https://x"}})", AnswerKind::reject_json,
       R"("code":"101002")"},
      {"save_config_command", R"({"request":{"locale":"de","Locale":"en"}})", AnswerKind::reject_json,
       R"("err":"Unsupported locale: de")"},
  };

  // Written once, before the loop, so the file has to survive the whole sequence of cases and not
  // just one call.
  write_config(STORED);
  for (const auto& k : cases) {
    Call c = call(k.name, k.args);
    // Some argument texts are over 8 MB long, so the label keeps only the first 80 characters to
    // leave failure output readable.
    const std::string label = k.name + " " + k.args.substr(0, 80);
    EXPECT_TRUE(c.handled) << label;
    ASSERT_EQ(c.answers.size(), 1u) << label;
    EXPECT_EQ(kind_name(c.answers[0].kind), kind_name(k.kind)) << label << " -> " << c.answers[0].body.substr(0, 300);
    EXPECT_NE(c.answers[0].body.find(k.contains), std::string::npos)
        << label << " -> " << c.answers[0].body.substr(0, 300);
    // Holds for the cases with broken UTF-8 as well: an answer may not pass the bad bytes on.
    EXPECT_TRUE(text::is_valid_utf8(c.answers[0].body)) << label;
    if (k.kind == AnswerKind::reject_text) {
      EXPECT_TRUE(c.answers[0].body.starts_with("invalid args `")) << label;
      EXPECT_EQ(c.answers[0].body.find("requestId"), std::string::npos) << "a refusal carries no envelope";
    }
    EXPECT_EQ(read_config(), STORED) << label;
  }
  // Checked once for the whole table: no link case reached the opener, and the `select_folder`
  // call was refused before a picker was shown.
  EXPECT_TRUE(fake().opener.opened.empty());
  EXPECT_TRUE(fake().picker.calls.empty());
}

// Sixteen updates overlap, with paths `/p0` to `/p15`. Which one is stored last is not fixed, so
// the test accepts any of them but not the initial `/kept`.
TEST_F(Dispatch, ConcurrentSavePathUpdatesAllAnswerAndLeaveOneOfThem) {
  write_config(STORED);
  std::vector<std::shared_ptr<RecordingResponder>> responders;
  for (int i = 0; i < 16; ++i) {
    responders.push_back(std::make_shared<RecordingResponder>());
    dispatch_command(app_, "update_save_path", R"({"request":{"save_path":"/p)" + std::to_string(i) + R"("}})",
                     responders.back());
  }
  // The answers arrive from other threads; without this wait the loop below could find a responder
  // still empty.
  app_->wait_for_tasks();
  for (auto& r : responders) {
    ASSERT_EQ(r->answers().size(), 1u);
    EXPECT_EQ(r->answers()[0].kind, AnswerKind::resolve) << r->answers()[0].body;
  }
  // Loading proves more than the prefix check alone: overlapping writes must still leave a file
  // that parses.
  auto after = load_config();
  ASSERT_TRUE(after.has_value()) << after.error();
  EXPECT_TRUE(after->save_path.has_value() && after->save_path->starts_with("/p"));
}
