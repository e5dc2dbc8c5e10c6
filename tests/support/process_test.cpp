// The one runner of external programs: exit status, time limit, output, standard input.
#include "support/process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>

namespace pastelo {
namespace {

using namespace std::chrono_literals;

// Runs with a watchdog: a runner that waits forever fails the test instead of hanging it.
ProgramRun run_guarded(const std::vector<std::string>& argv, ProgramOptions options) {
  auto pending = std::async(std::launch::async, [&] { return run_program(argv, options); });
  if (pending.wait_for(60s) != std::future_status::ready) {
    ADD_FAILURE() << "run_program did not come back";
    std::abort();  // the thread still waits; nothing sane is left to do
  }
  auto run = pending.get();
  EXPECT_TRUE(run.has_value()) << run.error();
  return run.value_or(ProgramRun{});
}

struct Case {
  const char* name;
  std::vector<std::string> argv;
  std::chrono::milliseconds limit;
  bool succeeded;
  bool timed_out;
  int exit_code;
  const char* output;
};

// Names the case in listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ProgramRunner : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramRunner, EndsAsTheProgramDid) {
  const Case& c = GetParam();
  const ProgramRun run = run_guarded(c.argv, {.capture_output = true, .time_limit = c.limit});
  EXPECT_EQ(run.succeeded, c.succeeded);
  EXPECT_EQ(run.timed_out, c.timed_out);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramRunner,
    ::testing::Values(
        Case{"Succeeds", {"sh", "-c", "echo out; echo err >&2"}, 30s, true, false, 0, "out\n"},
        Case{"FailsWithItsStatus", {"sh", "-c", "exit 3"}, 30s, false, false, 3, ""},
        Case{"ArgumentsStayWhole", {"printf", "%s|", "a b", "$(id)", ";x"}, 30s, true, false, 0, "a b|$(id)|;x|"},
        // Standard input is /dev/null: a program that reads it ends at once.
        Case{"ReadsNothingFromStandardInput", {"sh", "-c", "cat; echo done"}, 30s, true, false, 0, "done\n"},
        // A helper left behind holds the output pipe for 100 s: the program's exit ends the wait.
        // (Not the test's own stderr: the test runner would wait for it.)
        Case{"DoesNotWaitForAHelperHoldingThePipe",
             {"sh", "-c", "sleep 100 2>/dev/null & echo started"},
             30s,
             true,
             false,
             0,
             "started\n"},
        Case{"StopsAProgramAtTheTimeLimit",
             {"sh", "-c", "echo begun; exec sleep 100"},
             300ms,
             false,
             true,
             -1,
             "begun\n"},
        Case{"StopsWhatTheProgramStartedToo", {"sh", "-c", "sleep 100 & wait"}, 300ms, false, true, -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramRunnerStart, ReportsAProgramThatCannotStart) {
  auto run = run_program({"/nonexistent/program"}, {});
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().text, "No such file or directory");
  EXPECT_EQ(run.error().error_number, ENOENT);
  EXPECT_FALSE(run_program({}, {}).has_value());
  EXPECT_FALSE(start_detached({"/nonexistent/program"}).has_value());
}

}  // namespace
}  // namespace pastelo
