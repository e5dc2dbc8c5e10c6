/*
 * Exercises the two commands that answer on the calling thread before dispatch returns. `ping`
 * replies with an envelope holding a message and a timestamp, `greet` with a bare JSON string.
 * Time and request id change from run to run, so the time is checked against the start and finish
 * of the call and both are then replaced by fixed marks. A last test covers building the request
 * id when the clock gives no usable time.
 */
#include <gtest/gtest.h>

#include <regex>

#include "command_fixture.hpp"
#include "commands/request_id.hpp"
#include "support/clock.hpp"

using namespace pastelo;
using namespace pastelo::testing;

namespace {

class PingCommand : public CommandTest {};

// Gives -1 when the body has no timestamp. That lies below the start of the call, so the range
// check fails cleanly instead of `stoll` throwing.
std::int64_t timestamp_of(const std::string& body) {
  std::smatch m;
  static const std::regex ts(R"("timestamp":([0-9]+))");
  if (!std::regex_search(body, m, ts)) return -1;
  return std::stoll(m[1].str());
}

}  // namespace

TEST_F(PingCommand, AnswersPongWithTimestampWithinTheCall) {
  Call c = request("ping", "{}");
  ASSERT_TRUE(c.handled);
  ASSERT_EQ(c.answered_within_call.size(), 1u) << "main-thread commands answer before dispatch returns";
  const Answer& a = c.only();
  EXPECT_EQ(a.kind, AnswerKind::resolve);
  const std::int64_t ts = timestamp_of(a.body);
  EXPECT_GE(ts, c.started_ms);
  EXPECT_LE(ts, c.finished_ms);
  EXPECT_EQ(std::regex_replace(with_stable_id(c, a), std::regex(R"("timestamp":[0-9]+)"), R"("timestamp":TS)"),
            R"({"code":"000001","data":{"timestamp":TS},"message":"pong: ping","requestId":"ping-ID"})");
}

// The limit is 20 code points: twenty three-byte characters pass, a twenty-first fails. An empty
// message is accepted and echoed as empty, while a missing one is answered with `pong: ping`.
TEST_F(PingCommand, CountsCodePointsNotBytes) {
  struct Case {
    std::string message;
    bool accepted;
  };
  std::string twenty_chinese;
  for (int i = 0; i < 20; ++i) twenty_chinese += "画";
  const Case cases[] = {
      {std::string(20, 'a'), true},  {twenty_chinese, true},  // 60 bytes
      {std::string(21, 'a'), false}, {twenty_chinese + "画", false}, {"", true},
  };
  for (const auto& k : cases) {
    Call c = request("ping", R"({"message":")" + k.message + R"("})");
    const Answer& a = c.only();
    if (k.accepted) {
      EXPECT_EQ(a.kind, AnswerKind::resolve) << k.message;
      // The closing quote belongs to the fragment, so an echo with anything added at the end would
      // not match.
      EXPECT_NE(a.body.find(R"("message":"pong: )" + k.message + R"(")"), std::string::npos) << a.body;
    } else {
      EXPECT_EQ(a.kind, AnswerKind::reject_json) << k.message;
    }
  }
}

TEST_F(PingCommand, TooLongMessageIsRefusedWithItsLength) {
  Call c = request("ping", R"({"message":"abcdefghijklmnopqrstuvwxy"})");
  const Answer& a = c.only();
  EXPECT_EQ(a.kind, AnswerKind::reject_json);
  EXPECT_EQ(
      with_stable_id(c, a),
      R"({"code":"101003","err":"ping.message length 25 exceeds max 20","message":"参数格式无效","requestId":"ping-ID"})");
}

// 4 << 20 is 4194304. The bound of 200 bytes on the body proves that only the length is reported,
// not the text.
TEST_F(PingCommand, HugeMessageIsRefusedNotEchoed) {
  Call c = request("ping", R"({"message":")" + std::string(4 << 20, 'x') + R"("})");
  const Answer& a = c.only();
  EXPECT_EQ(a.kind, AnswerKind::reject_json);
  EXPECT_NE(a.body.find("ping.message length 4194304 exceeds max 20"), std::string::npos);
  EXPECT_LT(a.body.size(), 200u);
}

// The quotes in the name must be escaped again in the reply, or it would not be valid JSON.
TEST_F(PingCommand, GreetAnswersAPlainJsonString) {
  Call c = call("greet", R"({"name":"Ada \"Lovelace\""})");
  ASSERT_EQ(c.answered_within_call.size(), 1u);
  EXPECT_EQ(c.only().kind, AnswerKind::resolve);
  EXPECT_EQ(c.only().body, R"("Hello, Ada \"Lovelace\"! You've been greeted from C++!")");

  Call unicode = call("greet", R"({"name":"小明"})");
  EXPECT_EQ(unicode.only().body, R"("Hello, 小明! You've been greeted from C++!")");
}

TEST(RequestId, ClockBeforeEpochAnswersInternalErrorWithZeroId) {
  // `nullopt` stands for a clock before the epoch. An id is still needed for the error envelope,
  // so the command prefix gets a 0; an id that was built passes through unchanged.
  auto decided = request_id_or_clock_error("get-settings", std::nullopt);
  ASSERT_FALSE(decided.has_value());
  EXPECT_EQ(
      to_json_text(decided.error()),
      R"({"code":"000002","err":"System clock is before the Unix epoch","message":"内部错误，请重试","requestId":"get-settings-0"})");
  EXPECT_EQ(request_id_or_clock_error("ping", "ping-5").value(), "ping-5");
}
