#pragma once
#include <functional>

#include "shell/shell_builder.hpp"

namespace pastelo {

struct RunOptions {
  // Called after the program's own registrations and before the shell runs (tests,
  // benchmarks): may replace services, the update settings or observe the view.
  std::function<void(ShellBuilder&)> customize;
};

// The start-up sequence and the event loop; returns the process's exit status.
int run(int argc, char** argv, const RunOptions& options = {});

}  // namespace pastelo
