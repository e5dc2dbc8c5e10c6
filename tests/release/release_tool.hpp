#pragma once
// pastelo-release as the vendor runs it: a subprocess with its real command line.
#include <filesystem>
#include <string>
#include <vector>

namespace pastelo::testing {

struct ToolRun {
  int status = -1;     // the exit status
  std::string output;  // standard output and standard error, as they came
};

ToolRun run_tool(const std::vector<std::string>& args);

// An installed copy of `version`, as cmake --install makes it: DIR/pastelo/bin/pastelo-app
// answering --version, the installation marker, a desktop entry and a link inside the
// tree. Returns DIR/pastelo.
std::filesystem::path make_install_tree(const std::filesystem::path& dir, const std::string& version);

}  // namespace pastelo::testing
