/*
 * Pins down the text protocol between the page and the shell. A message's first letter decides
 * what parse_message returns, replies carry a letter of their own in front of the answer, and
 * events travel to the page as a script call. Bad input has to come back as an error with text.
 * The last test covers which addresses the window may navigate to.
 */
#include "shell/bridge_protocol.hpp"
#include "support/text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/origin_policy.hpp"

namespace pastelo::bridge {
namespace {

// An invoke is the letter i, the command up to the first newline, then the arguments, kept as raw
// JSON text. The line break inside "a\nb" is an escape sequence there, not a real newline.
TEST(BridgeProtocol, ReadsTheThreeMessageKinds) {
  auto invoke = parse_message("iping\n{\"request\":{\"message\":\"a\\nb\"}}");
  ASSERT_TRUE(invoke);
  EXPECT_EQ(std::get<Invoke>(*invoke).command, "ping");
  EXPECT_EQ(std::get<Invoke>(*invoke).args_json, "{\"request\":{\"message\":\"a\\nb\"}}");
  auto listen = parse_message("lpost-update-changelog");
  ASSERT_TRUE(listen);
  EXPECT_EQ(std::get<Listen>(*listen).event, "post-update-changelog");
  auto unlisten = parse_message("u42");
  ASSERT_TRUE(unlisten);
  EXPECT_EQ(std::get<Unlisten>(*unlisten).id, 42u);
}

TEST(BridgeProtocol, RefusesMalformedMessagesWithText) {
  // An id must be digits only and fit its integer type: u-1 and u12x break the first rule, the
  // long run of nines exceeds 64 bits.
  const std::string refused[] = {
      "",
      "x",
      "i",
      "iping",
      "i\n{}",
      "iping\n",
      "iping\n[1]",
      "iping\nnot json",
      "iping\n{\"a\":1",
      "iping\n\"text\"",
      "iping\n{} {}",
      "l",
      "u",
      "u-1",
      "u12x",
      "u99999999999999999999999",
  };
  for (const auto& text : refused) {
    auto parsed = parse_message(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_FALSE(parsed.error().text.empty());
  }
  EXPECT_EQ(parse_message("iping\n[1]").error().text,
            "invalid args for command ping: the arguments must be a JSON object");
}

TEST(BridgeProtocol, RefusesDeepArgumentsBeforeParsingThem) {
  // 1 << 20 gives 1,048,576 brackets each way, far beyond the 64 levels allowed.
  const std::string deep = "{\"request\":" + std::string(1 << 20, '[') + std::string(1 << 20, ']') + "}";
  auto parsed = parse_message("iping\n" + deep);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().text, "invalid args for command ping: nested deeper than 64 levels");
  // The object is one level and the 63 arrays make it 64, exactly the limit, so this message
  // passes.
  EXPECT_TRUE(parse_message("iping\n{\"request\":" + std::string(63, '[') + std::string(63, ']') + "}"));
}

TEST(BridgeProtocol, RefusesAHugeMessageWithoutReadingIt) {
  // The inner string alone has MAX_MESSAGE_BYTES characters, so the text around it pushes the
  // message over the limit.
  std::string huge = "iping\n{\"request\":{\"message\":\"" + std::string(MAX_MESSAGE_BYTES, 'a') + "\"}}";
  auto parsed = parse_message(huge);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().text, "Bridge message too large");
}

TEST(BridgeProtocol, UnknownCommandTextNamesTheCommandPrintably) {
  EXPECT_EQ(unknown_command_text("Ping"), "command Ping not found");
  // The explicit length of 5 keeps the NUL in the string; it and the newline each turn into a
  // question mark.
  EXPECT_EQ(unknown_command_text(std::string("a\0b\nc", 5)), "command a?b?c not found");
  // The name is cut to 100 bytes and the fixed text with its dots has 21, so the result is 121
  // long.
  EXPECT_EQ(unknown_command_text(std::string(500, 'x')).size(), std::string("command  not found...").size() + 100);
}

TEST(BridgeProtocol, CutsLongNamesAtACharacterBoundary) {
  // 99 bytes, then a three-byte character across the 100-byte cut: the text stays UTF-8.
  const std::string name = std::string(99, 'x') + "画" + std::string(50, 'y');
  const std::string text = unknown_command_text(name);
  EXPECT_TRUE(text::is_valid_utf8(text)) << text;
  EXPECT_EQ(text, "command " + std::string(99, 'x') + "... not found");
  EXPECT_TRUE(text::is_valid_utf8(unknown_command_text("\xff\xfe bad")));
}

TEST(BridgeProtocol, RepliesCarryTheirKind) {
  EXPECT_EQ(resolve_reply("{\"code\":\"000001\"}"), "r{\"code\":\"000001\"}");
  EXPECT_EQ(reject_json_reply("{\"code\":\"101002\"}"), "j{\"code\":\"101002\"}");
  EXPECT_EQ(reject_text_reply("command x not found"), "tcommand x not found");
}

TEST(BridgeProtocol, EventScriptCarriesThePayloadAsOneStringLiteral) {
  const std::string payload = R"({"changelog":["</script><script>alert(1)</script>","\")+alert(1)//","行\u2028"]})";
  auto script = event_delivery_script(7, payload);
  ASSERT_TRUE(script);
  const std::string prefix = "window.__pasteloBridgeEmit(7,";
  ASSERT_EQ(script->substr(0, prefix.size()), prefix);
  ASSERT_EQ(script->back(), ')');
  const std::string literal = script->substr(prefix.size(), script->size() - prefix.size() - 1);
  // Reading the literal back must return the payload unchanged, which shows that its quotes and
  // script tags stayed inside the string.
  EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), payload);
  EXPECT_FALSE(event_delivery_script(1, "{not json"));
}

TEST(OriginPolicy, LetsOnlyTheAppsOwnOriginNavigate) {
  EXPECT_TRUE(is_allowed_navigation("app://localhost/"));
  EXPECT_TRUE(is_allowed_navigation("app://localhost/#/main"));
  EXPECT_TRUE(is_allowed_navigation("about:blank"));
  for (const char* uri : {"app://localhost.evil/", "app://evil/", "https://norvale.app/", "http://127.0.0.1/",
                          "file:///etc/passwd", "about:srcdoc", "javascript:alert(1)", "data:text/html,x", "app:/"})
    EXPECT_FALSE(is_allowed_navigation(uri)) << uri;
}

}  // namespace
}  // namespace pastelo::bridge
