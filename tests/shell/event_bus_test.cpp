/*
 * Tests how events get from the app to the page's listeners. The fixture gives the bus a delivery
 * function that records what it receives, or fails while page_gone is set, so a test can play a
 * page that vanishes and returns. Ordinary events are dropped when nobody listens, while the
 * post-update notes wait for their first listener.
 */
#include "shell/event_bus.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace pastelo {
namespace {

struct Delivery {
  std::uint64_t id;
  std::string event;
  std::string payload;
  bool operator==(const Delivery&) const = default;
};

class EventBusTest : public ::testing::Test {
 protected:
  std::mutex mutex;
  std::vector<Delivery> delivered;
  bool page_gone = false;
  // The function uses the three members above, so they are declared first and outlive the bus.
  EventBus bus{[this](std::uint64_t id, std::string_view event, const std::string& payload) -> Status {
    std::lock_guard lock(mutex);
    if (page_gone) return fail("no page");
    delivered.push_back({id, std::string(event), payload});
    return {};
  }};
};

TEST_F(EventBusTest, DeliversToEveryListenerOfThatEventOnly) {
  const auto a = bus.listen("update-progress");
  const auto b = bus.listen("update-progress");
  bus.listen("update-checked");
  ASSERT_TRUE(bus.emit("update-progress", R"({"progress":5,"status":"downloading"})"));
  EXPECT_EQ(delivered, (std::vector<Delivery>{{a, "update-progress", R"({"progress":5,"status":"downloading"})"},
                                              {b, "update-progress", R"({"progress":5,"status":"downloading"})"}}));
}

TEST_F(EventBusTest, EventsWithoutListenersAreDroppedExceptThePostUpdateNotes) {
  ASSERT_TRUE(bus.emit("update-progress", "{}"));
  ASSERT_TRUE(bus.emit(POST_UPDATE_CHANGELOG_EVENT, R"({"version":"1.0.0"})"));
  // Newer notes replace the ones still waiting, so 1.1.0 is what the first listener gets.
  ASSERT_TRUE(bus.emit(POST_UPDATE_CHANGELOG_EVENT, R"({"version":"1.1.0"})"));
  EXPECT_TRUE(delivered.empty());
  // A late listener gets no replay of the ordinary event emitted earlier.
  bus.listen("update-progress");
  EXPECT_TRUE(delivered.empty());
  const auto late = bus.listen(POST_UPDATE_CHANGELOG_EVENT);
  EXPECT_EQ(delivered, (std::vector<Delivery>{{late, "post-update-changelog", R"({"version":"1.1.0"})"}}));
  bus.listen(POST_UPDATE_CHANGELOG_EVENT);  // delivered once: a second subscriber gets nothing
  EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(EventBusTest, KeepsTheNotesWhenNoPageTookThem) {
  bus.listen(POST_UPDATE_CHANGELOG_EVENT);
  page_gone = true;
  EXPECT_FALSE(bus.emit(POST_UPDATE_CHANGELOG_EVENT, R"({"version":"2.0.0"})"));
  // Clearing removes the listener but not the undelivered notes, so the listener added after the
  // reload still receives 2.0.0.
  bus.clear();  // the page reloads
  page_gone = false;
  const auto id = bus.listen(POST_UPDATE_CHANGELOG_EVENT);
  EXPECT_EQ(delivered, (std::vector<Delivery>{{id, "post-update-changelog", R"({"version":"2.0.0"})"}}));
}

TEST_F(EventBusTest, UnlistenAndClearEndSubscriptions) {
  const auto a = bus.listen("update-progress");
  const auto b = bus.listen("update-progress");
  bus.unlisten(a);
  // Only b is left to receive "1"; after clear() nobody receives "2", yet emitting to nobody still
  // counts as success.
  ASSERT_TRUE(bus.emit("update-progress", "1"));
  bus.clear();
  ASSERT_TRUE(bus.emit("update-progress", "2"));
  EXPECT_EQ(delivered, (std::vector<Delivery>{{b, "update-progress", "1"}}));
}

TEST_F(EventBusTest, ReportsAFailedDelivery) {
  bus.listen("update-progress");
  page_gone = true;
  auto sent = bus.emit("update-progress", "{}");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text, "no page");
}

// Four threads emit 500 events each while this thread adds and removes 50 listeners, so deliveries
// race with changes to the listener list.
TEST_F(EventBusTest, EmitsFromManyThreadsWhileThePageSubscribes) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) (void)bus.emit("update-progress", std::to_string(i));
    });
  for (int i = 0; i < 50; ++i) bus.unlisten(bus.listen("update-progress"));
  const auto steady = bus.listen("update-progress");
  // With the emitting threads joined first, nothing can be recorded after "last", and steady is
  // the only listener remaining.
  for (auto& t : threads) t.join();
  ASSERT_TRUE(bus.emit("update-progress", "last"));
  std::lock_guard lock(mutex);
  EXPECT_EQ(delivered.back(), (Delivery{steady, "update-progress", "last"}));
}

}  // namespace
}  // namespace pastelo
