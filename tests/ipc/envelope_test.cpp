/*
 * Pins the exact JSON text of replies, key order included, and the form of request ids. Success
 * replies carry data, error replies carry an optional err.
 */
#include "ipc/envelope.hpp"

#include <gtest/gtest.h>

#include <regex>

using namespace pastelo;

TEST(IpcEnvelope, SuccessHasCodeDataMessageRequestIdAndNoErr) {
  nlohmann::ordered_json data;
  data["timestamp"] = 1;
  EXPECT_EQ(success_envelope(data, "pong: 你好", "ping-5"),
            R"({"code":"000001","data":{"timestamp":1},"message":"pong: 你好","requestId":"ping-5"})");
  EXPECT_EQ(success_envelope(nlohmann::ordered_json::object(), "已选择保存位置", "select-folder-1"),
            R"({"code":"000001","data":{},"message":"已选择保存位置","requestId":"select-folder-1"})");
}

// The message comes from the code, while the detail passed in goes to err. Without a detail the
// key is left out, not written as null.
TEST(IpcEnvelope, ErrorKeysAreSortedAndErrOnlyWhenPresent) {
  EXPECT_EQ(
      to_json_text(build_ipc_error("000002", "get-settings-9", "Failed to read config file: x")),
      R"({"code":"000002","err":"Failed to read config file: x","message":"内部错误，请重试","requestId":"get-settings-9"})");
  EXPECT_EQ(to_json_text(build_ipc_error_with_message("101002", "update-save-path-1", "请先选择保存路径")),
            R"({"code":"101002","message":"请先选择保存路径","requestId":"update-save-path-1"})");
  EXPECT_EQ(build_ipc_error("999999", "x").message, "Unknown error");
}

TEST(IpcRequestId, IsPrefixHyphenAndCurrentMillis) {
  auto id = make_request_id("check-update");
  ASSERT_TRUE(id.has_value());
  // A 1 and twelve more digits make 13, which fits millisecond timestamps from 2001 until 2033.
  EXPECT_TRUE(std::regex_match(*id, std::regex(R"(check-update-1[0-9]{12})"))) << *id;
}
