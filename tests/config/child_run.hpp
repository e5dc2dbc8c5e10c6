#pragma once
// Runs a store operation in a forked child under a deadline, so an operation that hangs
// (e.g. opening a FIFO) fails its test instead of stalling the suite, and never leaves this
// process's store lock held by a stuck thread.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "support/result.hpp"

namespace pastelo::testing {

struct ChildOutcome {
  bool ok = false;
  std::string error;  // the operation's error text when !ok
};

// None when the child did not finish in time (it is then killed) or died abnormally.
inline std::optional<ChildOutcome> run_in_child(const std::function<Status()>& op, std::chrono::milliseconds deadline) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(fds[0]);
    Status result = op();
    const std::string report = result ? std::string("+") : "-" + result.error();
    for (std::size_t off = 0; off < report.size();) {
      ssize_t n = write(fds[1], report.data() + off, report.size() - off);
      if (n <= 0) _exit(3);
      off += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  bool finished = false;
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      report.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    finished = n == 0;
    break;
  }
  close(fds[0]);
  if (!finished) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty()) return std::nullopt;
  return ChildOutcome{report[0] == '+', report.substr(1)};
}

}  // namespace pastelo::testing
