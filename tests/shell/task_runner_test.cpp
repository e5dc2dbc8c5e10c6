#include "shell/task_runner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <thread>

namespace pastelo {
namespace {

// Stands for what a task holds, such as the application itself: when the runner reports
// idle, the owner may destroy what it shares with tasks, so nothing of a task may still be
// alive. The slow destructor widens the window a late release would slip through.
struct SlowToRelease {
  explicit SlowToRelease(std::atomic<bool>* flag) : released(flag) {}
  SlowToRelease(const SlowToRelease&) = delete;
  SlowToRelease& operator=(const SlowToRelease&) = delete;
  std::atomic<bool>* released;
  ~SlowToRelease() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    *released = true;
  }
};

enum class Kind { quick, long_running };
void PrintTo(Kind kind, std::ostream* out) { *out << (kind == Kind::quick ? "quick" : "long-running"); }

class TaskRunnerIdle : public ::testing::TestWithParam<Kind> {};

TEST_P(TaskRunnerIdle, MeansEveryTaskAndWhatItHeldAreGone) {
  TaskRunner runner(2);
  std::atomic<bool> released[3] = {false, false, false};
  for (auto& flag : released) {
    auto task = [held = std::make_shared<SlowToRelease>(&flag)] {};
    if (GetParam() == Kind::quick)
      runner.run_quick(std::move(task));
    else
      runner.run_long(std::move(task));
  }
  runner.wait_idle();
  for (const auto& flag : released) EXPECT_TRUE(flag);
  EXPECT_EQ(runner.running(), 0);
}

TEST_P(TaskRunnerIdle, SurvivesATaskThatThrows) {
  TaskRunner runner(1);
  std::atomic<int> ran = 0;
  auto throwing = [] { throw std::runtime_error("boom"); };
  auto counting = [&ran] { ++ran; };
  if (GetParam() == Kind::quick) {
    runner.run_quick(throwing);
    runner.run_quick(counting);
  } else {
    runner.run_long(throwing);
    runner.run_long(counting);
  }
  runner.wait_idle();
  EXPECT_EQ(ran, 1);
}

INSTANTIATE_TEST_SUITE_P(Tasks, TaskRunnerIdle, ::testing::Values(Kind::quick, Kind::long_running),
                         [](const auto& info) { return info.param == Kind::quick ? "Quick" : "Long"; });

}  // namespace
}  // namespace pastelo
