/*
 * Runs the release tool as a subprocess and lays out a small installed tree on disk, so tests can
 * drive a release through the real command line.
 */
#include "release_tool.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/process.hpp"
#include "update_test_env.hpp"

namespace pastelo::testing {

ToolRun run_tool(const std::vector<std::string>& args) {
  // The shell only joins standard error to standard output; the arguments pass untouched.
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", PASTELO_RELEASE_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = run_program(argv, {.capture_output = true, .time_limit = std::chrono::minutes(2)});
  EXPECT_TRUE(run) << run.error();
  // An empty ToolRun keeps its status of -1, so a caller comparing the status with 0 fails as
  // well.
  if (!run) return {};
  EXPECT_FALSE(run->timed_out);
  return {run->exit_code, run->output};
}

std::filesystem::path make_install_tree(const std::filesystem::path& dir, const std::string& version) {
  const auto top = dir / "pastelo";
  write_installation(top, version);
  write_file(top / "share/applications/com.norvale.pastelo-app.desktop", "[Desktop Entry]\nName=Pastelo\n");
  write_file(top / "share/icons/icon.png", std::string(3000, '\x89'));
  std::filesystem::create_directories(top / "share/empty");
  // The target is relative to bin, so the link still resolves once the tree is unpacked elsewhere.
  std::filesystem::create_symlink("../share/icons/icon.png", top / "bin/icon.png");
  return top;
}

}  // namespace pastelo::testing
