#include "app/command_line.hpp"
#include "app/run.hpp"

int main(int argc, char** argv) {
  // Answered before anything else starts: no display, no window, no configuration. The
  // updater runs a staged new version with --version to prove it starts.
  if (auto status = pastelo::run_command_line_option(argc, argv)) return *status;
  return pastelo::run(argc, argv);
}
