#pragma once
// The one way this program starts an external program (hdiutil, cp, the staged update, the
// URL opener): found on PATH when the name has no slash, each argument passed on its own
// (no shell), standard input from /dev/null, none of our other descriptors inherited,
// default signal handling.
#include <chrono>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace pastelo {

struct ProgramOptions {
  bool capture_output = false;  // standard output into ProgramRun::output (else inherited)
  // The program and everything it started are killed after this long. Waiting ends when
  // the program exits, not when its output pipe closes: a helper it left behind holding
  // the pipe does not keep us waiting.
  std::chrono::milliseconds time_limit{std::chrono::minutes(5)};
  // When the program has ended, whatever it started and left running in its process group
  // is ended too (for a program on trial, whose helpers must not outlive it).
  bool end_process_group = false;
};

struct ProgramRun {
  bool succeeded = false;  // exited normally with status 0
  bool timed_out = false;  // killed by us at the time limit
  int exit_code = -1;      // when it exited normally
  std::string output;      // standard output, when captured (at most 1 MiB kept)
};

// Error text (the operating system's) only when the program cannot be started.
[[nodiscard]] Result<ProgramRun> run_program(const std::vector<std::string>& argv, const ProgramOptions& options = {});

// Starts a program in its own session with every standard stream on /dev/null and does
// not wait for it (a thread reaps it, so no zombie stays behind).
[[nodiscard]] Status start_detached(const std::vector<std::string>& argv);

}  // namespace pastelo
