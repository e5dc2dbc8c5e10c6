#pragma once
// Runs an external program found on PATH, each argument passed on its own (no shell),
// and waits for it.
#include <string>
#include <vector>

#include "support/result.hpp"

namespace pastelo {

struct ProgramRun {
  bool succeeded = false;  // exited normally with status 0
  std::string output;      // standard output, when captured
};

enum class ProgramOutput { inherit, capture };

// Error text (the operating system's) only when the program cannot be started.
[[nodiscard]] Result<ProgramRun> run_program(const std::vector<std::string>& argv, ProgramOutput output);

}  // namespace pastelo
