// Processes that save and load the configuration at the same time never see a partial file,
// never fail, and never lose each other's changes.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "config/store.hpp"
#include "fixtures/temp_config_dir.hpp"

using namespace pastelo;

namespace {

constexpr auto STRESS_DURATION = std::chrono::seconds(30);
// Sizes the increments array and numbers the roles. counter() knows two fields, so a third saver
// would share last_known_version with the second and their counts would clash.
constexpr int SAVERS = 2;

// Lives in memory shared by the test and its child processes.
struct Tally {
  std::atomic<long> increments[SAVERS];
  std::atomic<long> save_failures, loads, load_failures, torn_reads;
  std::atomic<bool> stop;
  std::atomic<bool> error_taken;
  char first_error[512];

  void fault(const std::string& text) {
    // The exchange lets one caller through, so later faults cannot overwrite the first text.
    // Copying at most 511 characters into the zeroed buffer keeps its terminating null.
    if (!error_taken.exchange(true)) std::strncpy(first_error, text.c_str(), sizeof first_error - 1);
    // Ends the loops of all the processes, so a fault shows at once rather than after the full
    // duration.
    stop = true;
  }
};

// Each saver owns one field, a counter: dismissed_version or last_known_version.
std::optional<std::string>& counter(AppConfig& c, int saver) {
  return saver == 0 ? c.dismissed_version : c.last_known_version;
}

// An absent field counts as 0, matching a saver that has saved nothing yet. Text that is no number
// gives -1, which no increment count can equal.
long as_number(const std::optional<std::string>& v) {
  if (!v) return 0;
  try {
    return std::stol(*v);
  } catch (const std::exception&) {
    return -1;
  }
}

void save_in_a_loop(Tally& t, int saver, std::chrono::steady_clock::time_point end) {
  while (!t.stop && std::chrono::steady_clock::now() < end) {
    long seen = -1;
    auto r = modify_config([&](AppConfig& c) -> Result<ConfigChange> {
      // The value is read and raised inside the change itself, so another process's save between
      // the two steps would be a fault of the store. With "4" stored, seen is 4 and "5" is
      // written.
      seen = as_number(counter(c, saver));
      counter(c, saver) = std::to_string(seen + 1);
      return ConfigChange::save;
    });
    if (!r) {
      ++t.save_failures;
      t.fault("saver " + std::to_string(saver) + ": " + r.error().text);
      continue;
    }
    // This saver alone changes its counter, so the stored value must equal its own finished saves.
    // A lower one means that the other saver wrote back an older copy of the configuration.
    const long done = t.increments[saver];
    if (seen != done)
      t.fault("saver " + std::to_string(saver) + " found " + std::to_string(seen) + " after " + std::to_string(done) +
              " increments");
    ++t.increments[saver];
  }
}

void load_in_a_loop(Tally& t, const std::string& file, std::chrono::steady_clock::time_point end) {
  while (!t.stop && std::chrono::steady_clock::now() < end) {
    ++t.loads;
    if (auto loaded = load_config(); !loaded) {
      ++t.load_failures;
      t.fault("load: " + loaded.error().text);
    }
    // Reads the file directly, not through the store, so a half-written state would be visible
    // here. The parser is told not to throw and marks bad text as discarded.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (nlohmann::json::parse(text.str(), nullptr, false).is_discarded()) {
      ++t.torn_reads;
      t.fault("torn read of " + std::to_string(text.str().size()) + " bytes");
    }
  }
}

using ConfigProcesses = pastelo::testing::TempConfigDir;

TEST_F(ConfigProcesses, TwoSaversAndALoaderNeverSeeAPartialFileOrLoseAChange) {
  // Creates the file before the children start; the loader's direct read of a missing file would
  // count as torn.
  ASSERT_TRUE(load_config().has_value());
  // A shared anonymous mapping made before fork stays common to parent and children, whereas
  // ordinary memory would be copied and the counts lost.
  void* shared = mmap(nullptr, sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  Tally& t = *new (shared) Tally{};

  const auto end = std::chrono::steady_clock::now() + STRESS_DURATION;
  std::vector<pid_t> children;
  // Runs up to and including SAVERS: roles 0 and 1 save, role 2 loads.
  for (int role = 0; role <= SAVERS; ++role) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (role < SAVERS)
        save_in_a_loop(t, role, end);
      else
        load_in_a_loop(t, config_file().string(), end);
      // Leaves at once, so a child runs neither the checks below nor the fixture's teardown.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child died, status " << status;
  }

  EXPECT_FALSE(t.error_taken) << "first fault: " << t.first_error;
  EXPECT_EQ(t.save_failures, 0);
  EXPECT_EQ(t.load_failures, 0);
  EXPECT_EQ(t.torn_reads, 0);
  EXPECT_GT(t.loads, 0);
  auto final_config = load_config();
  ASSERT_TRUE(final_config.has_value()) << final_config.error();
  for (int saver = 0; saver < SAVERS; ++saver) {
    EXPECT_GT(t.increments[saver], 0);
    // Equality catches a change lost at the very end, which no later pass of the saver could
    // notice.
    EXPECT_EQ(as_number(counter(*final_config, saver)), t.increments[saver]) << "saver " << saver;
  }
  munmap(shared, sizeof(Tally));
}

}  // namespace
