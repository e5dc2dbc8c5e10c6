/*
 * Tests how raw argument text becomes a typed request or a refusal, without running a command.
 * Both readers return a variant holding either the value or a `RequestRefusal`. Problems are
 * reported from the outside in: unreadable JSON, then a top level that is no object, a missing
 * argument, an argument of the wrong type, and last its fields. Unknown keys are skipped, and only
 * types are checked here, so whether a value makes sense is left to the command.
 */
#include "commands/request_reader.hpp"

#include <gtest/gtest.h>

#include "support/text.hpp"

using namespace pastelo;

namespace {

// Returns `<read>` when reading succeeds. A real refusal begins with `invalid args`, so an
// unexpected success shows up as a plain mismatch.
template <class Record>
std::string refusal_of(std::string_view command, std::string_view args) {
  auto read = read_request<Record>(command, args);
  auto* refusal = std::get_if<RequestRefusal>(&read);
  return refusal ? refusal->text : "<read>";
}

}  // namespace

// For an optional field null means the same as leaving it out, but an empty string is a value and
// is kept. `EN` comes through as written.
TEST(RequestReader, ReadsOptionalFieldsAndTreatsNullAsAbsent) {
  auto read = read_request<SaveConfigRequest>(
      "save_config_command",
      R"({"request":{"clear_post_update_changelog":true,"dismissed_version":null,"locale":"EN","save_path":""}})");
  // Has to stop the test on a refusal, because `std::get` below would throw on the wrong
  // alternative.
  ASSERT_TRUE(std::holds_alternative<SaveConfigRequest>(read));
  const auto& r = std::get<SaveConfigRequest>(read);
  EXPECT_EQ(r.clear_post_update_changelog, true);
  EXPECT_EQ(r.dismissed_version, std::nullopt);
  EXPECT_EQ(r.locale, "EN");
  EXPECT_EQ(r.save_path, "");
}

// `save_pathx` shares its start with a real field and holds a number. It would cause a type
// refusal if keys were matched by prefix.
TEST(RequestReader, IgnoresUnknownKeysInRequestAndArguments) {
  auto read = read_request<UpdateSavePathRequest>(
      "update_save_path", R"({"request":{"save_path":"/a","save_pathx":1,"nested":{"a":[1,{"b":null}]}},"other":7})");
  ASSERT_TRUE(std::holds_alternative<UpdateSavePathRequest>(read));
  EXPECT_EQ(std::get<UpdateSavePathRequest>(read).save_path, "/a");

  // A request type without required fields accepts any object, whatever keys it holds.
  EXPECT_TRUE(std::holds_alternative<GetSettingsRequest>(
      read_request<GetSettingsRequest>("get_settings", R"({"request":{"x":1}})")));
}

// Keys are case-sensitive, so `Request` counts as missing. A string that contains JSON, such as
// `"{}"`, is not parsed a second time and remains a string.
TEST(RequestReader, RefusalNamesArgumentCommandAndProblem) {
  struct Case {
    std::string_view args;
    std::string_view problem;
  };
  const Case cases[] = {
      {R"({})", "the argument is missing"},
      {R"({"Request":{}})", "the argument is missing"},
      {R"({"request":null})", "expected an object, found null"},
      {R"({"request":"{}"})", "expected an object, found string"},
      {R"({"request":[]})", "expected an object, found array"},
      {R"({"request":true})", "expected an object, found boolean"},
      {R"({"request":{}})", "missing field `save_path`"},
      {R"({"request":{"save_path":null}})", "invalid type for field `save_path`: expected a string, found null"},
      {R"({"request":{"save_path":42}})", "invalid type for field `save_path`: expected a string, found number"},
      {R"({"request":{"save_path":["/a"]}})", "invalid type for field `save_path`: expected a string, found array"},
      {R"([{"request":{"save_path":"/a"}}])", "the arguments are not a JSON object but array"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal_of<UpdateSavePathRequest>("update_save_path", c.args),
              "invalid args `request` for command `update_save_path`: " + std::string(c.problem))
        << c.args;
  }
}

// Optional allows a field to be absent or null, not to have another type. Nothing is converted:
// the text `"true"` is no boolean and 0 is no string.
TEST(RequestReader, RefusesWrongTypesOfOptionalFields) {
  EXPECT_EQ(
      refusal_of<SaveConfigRequest>("save_config_command", R"({"request":{"clear_post_update_changelog":"true"}})"),
      "invalid args `request` for command `save_config_command`: invalid type for field "
      "`clear_post_update_changelog`: expected a boolean, found string");
  EXPECT_EQ(refusal_of<SaveConfigRequest>("save_config_command", R"({"request":{"locale":0}})"),
            "invalid args `request` for command `save_config_command`: invalid type for field `locale`: expected a "
            "string, found number");
  EXPECT_EQ(
      refusal_of<PingRequest>("ping", R"({"request":{"message":{"text":"hi"}}})"),
      "invalid args `request` for command `ping`: invalid type for field `message`: expected a string, found object");
}

// The inputs fail for different reasons: bytes that UTF-8 never uses, half a surrogate pair, empty
// text, text that breaks off, and 1e999, which is too large for a double. The last one would also
// be a wrong type for `message`, but the parse error comes first. Only the start of the text is
// compared, since the detail after it comes from the parser.
TEST(RequestReader, UnreadableJsonIsRefusedWithValidUtf8Text) {
  const std::string invalid_utf8 = "{\"request\":{\"message\":\"a\xff\xfe\"}}";
  for (std::string_view args :
       {std::string_view(invalid_utf8), std::string_view(R"({"request":{"message":"\ud800"}})"), std::string_view(""),
        std::string_view("{\"request\":"), std::string_view(R"({"request":{"message":1e999}})")}) {
    const std::string text = refusal_of<PingRequest>("ping", args);
    EXPECT_TRUE(text.starts_with("invalid args `request` for command `ping`: the arguments are not valid JSON: "))
        << text;
    // The parser's detail may quote the input, so the bad bytes must not reach the refusal.
    EXPECT_TRUE(text::is_valid_utf8(text)) << text;
  }
}

TEST(RequestReader, GreetNameMustBeAString) {
  auto ok = read_string_argument("greet", "name", R"({"name":"世界"})");
  ASSERT_TRUE(std::holds_alternative<std::string>(ok));
  EXPECT_EQ(std::get<std::string>(ok), "世界");

  // Does the work of `refusal_of` for the other reader, which takes the argument's name in place
  // of a record type.
  auto refused = [](std::string_view args) {
    auto read = read_string_argument("greet", "name", args);
    auto* r = std::get_if<RequestRefusal>(&read);
    return r ? r->text : "<read>";
  };
  EXPECT_EQ(refused(R"({"name":null})"), "invalid args `name` for command `greet`: expected a string, found null");
  EXPECT_EQ(refused(R"({"name":["a"]})"), "invalid args `name` for command `greet`: expected a string, found array");
  // `name` is looked up at the top level only, so one inside `request` is not found.
  EXPECT_EQ(refused(R"({"request":{"name":"a"}})"), "invalid args `name` for command `greet`: the argument is missing");
}

// Puts 200000 nested arrays in three places: under an ignored key, in a field that is read, and as
// the request itself. The first must be skipped, the others refused by their outermost type.
// Handling each level with a nested call could exhaust the stack.
TEST(RequestReader, DeepNestingIsReadWithoutRecursion) {
  const std::size_t depth = 200000;
  std::string nested(depth, '[');
  nested.append(depth, ']');
  auto ignored = read_request<PingRequest>("ping", R"({"request":{"deep":)" + nested + "}}");
  EXPECT_TRUE(std::holds_alternative<PingRequest>(ignored));
  EXPECT_EQ(
      refusal_of<PingRequest>("ping", R"({"request":{"message":)" + nested + "}}"),
      "invalid args `request` for command `ping`: invalid type for field `message`: expected a string, found array");
  EXPECT_EQ(refusal_of<PingRequest>("ping", R"({"request":)" + nested + "}"),
            "invalid args `request` for command `ping`: expected an object, found array");
}
