/*
 * Checks the exact text of a structured log line, then that lines logged from several threads
 * reach the sink unbroken. The second test swaps in its own sink and takes it out again at the
 * end.
 */
#include "support/log.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace pastelo;

TEST(LogFormat, WritesLevelMsgAndKeysInOrderWithoutEscaping) {
  EXPECT_EQ(log::format_structured("INFO", "Update config fetched",
                                   {log::text("version", "1.2.0"), log::flag("force", false),
                                    log::text("platform", "macos"), log::flag("has_hash", true)}),
            R"(level=INFO msg="Update config fetched" version="1.2.0" force=false platform="macos" has_hash=true)");
  // Quotes inside a value stay as they are, and a word is written without quotes, unlike a text.
  EXPECT_EQ(log::format_structured("WARN", "m", {log::text("error", R"(say "hi")"), log::word("action", "rejected")}),
            R"(level=WARN msg="m" error="say "hi"" action=rejected)");
}

TEST(LogLines, LinesFromManyThreadsStayWhole) {
  std::mutex m;
  std::vector<std::string> lines;
  // The sink captures the mutex and the vector by reference, so it must be removed before they go
  // out of scope, and after the threads that log have been joined.
  log::set_sink_for_tests([&](std::string_view line) {
    std::lock_guard lock(m);
    lines.emplace_back(line);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) log::warn("x", {log::text("t", std::to_string(t))});
    });
  for (auto& th : threads) th.join();
  log::set_sink_for_tests(nullptr);
  // 4 threads of 200 lines each make 800.
  ASSERT_EQ(lines.size(), 800u);
  for (const auto& l : lines) EXPECT_TRUE(l.starts_with("level=WARN msg=\"x\" t=\"")) << l;
}
