/*
 * Runs ProcessUrlOpener against a fake xdg-open script found first on PATH and compares what the
 * script recorded. SetUp builds the script in a fresh directory, and TearDown restores PATH before
 * deleting it. The opener runs detached, so the tests poll for its effects, each poll with an
 * upper bound, instead of waiting on a child.
 */
#include "shell/process_url_opener.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace pastelo {
namespace {

namespace fs = std::filesystem;

// A stand-in opener on PATH that records its arguments, one per line, and its stdin.
class FakeOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pastelo-opener-XXXXXX";
    dir_ = mkdtemp(pattern);
    record_ = dir_ / "record";
    std::ofstream script(dir_ / "xdg-open");
    // The script writes under a .tmp name and then renames it. A record that exists is therefore
    // complete, which recorded() relies on because it polls only for existence.
    script << "#!/bin/sh\n"
           << "{ echo \"argc=$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; "
           << "if [ -t 0 ]; then echo stdin=tty; else echo \"stdin=$(cat | wc -c)\"; fi; } > '" << record_.string()
           << ".tmp'\nmv '" << record_.string() << ".tmp' '" << record_.string() << "'\n";
    // Closing flushes the text and gives up the write handle; Linux refuses to execute a file
    // still open for writing.
    script.close();
    fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
    old_path_ = getenv("PATH");
    setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // Waits for the detached opener to write its record (it is not waited for by open()).
  std::string recorded() {
    // Gives up after 1000 rounds of 10 ms; the missing file then reads as an empty string and the
    // caller's comparison fails.
    for (int i = 0; i < 1000 && !fs::exists(record_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static int zombie_children() {
    int zombies = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // The command name stands in parentheses and may itself hold spaces or ')', so the fields
      // are parsed from after the last ')'.
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      int parent = 0;
      if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid() && state == 'Z')
        ++zombies;
    }
    return zombies;
  }

  fs::path dir_, record_;
  std::string old_path_;
};

TEST_F(FakeOpener, PassesTheUrlAsTheOnlyArgumentWithoutAShell) {
  const std::string url = "https://norvale.app/a b?q=1&r=$(touch /tmp/pwned);x|y 'z\"";
  ProcessUrlOpener opener;
  ASSERT_TRUE(opener.open(url));
  // "stdin=0" means that standard input was no terminal and held zero bytes.
  EXPECT_EQ(recorded(), "argc=1\n" + url + "\nstdin=0\n");
}

TEST_F(FakeOpener, LeavesNoZombieBehind) {
  ProcessUrlOpener opener;
  ASSERT_TRUE(opener.open("https://norvale.app/"));
  recorded();
  int zombies = 1;
  // The script may still be exiting after its record appears, so the count gets up to 5 s to reach
  // zero.
  for (int i = 0; i < 500 && (zombies = zombie_children()) > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(zombies, 0);
}

TEST(ProcessUrlOpener, ReportsAnOpenerThatCannotStart) {
  ProcessUrlOpener missing("pastelo-no-such-opener");
  auto opened = missing.open("https://norvale.app/");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text, "Failed to start pastelo-no-such-opener: No such file or directory");
  EXPECT_FALSE(ProcessUrlOpener("/nonexistent/open").open("https://norvale.app/"));
  // The explicit length 11 keeps the embedded NUL and the 'b' after it. A program argument ends at
  // the first NUL, so such a URL could not be passed on whole.
  EXPECT_FALSE(ProcessUrlOpener().open(std::string("https://a\0b", 11)));
}

}  // namespace
}  // namespace pastelo
