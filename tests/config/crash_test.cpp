// A writer killed at any moment of a save never leaves a partial config.json.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "config/store.hpp"
#include "fixtures/temp_config_dir.hpp"

using namespace pastelo;

using ConfigCrash = pastelo::testing::TempConfigDir;

TEST_F(ConfigCrash, KilledWritersNeverLeaveAPartialFile) {
  ASSERT_TRUE(load_config().has_value());
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  for (int round = 0; round < 60; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Large records make each write long enough to be interrupted.
      AppConfig c;
      for (int i = 0;; ++i) {
        c.last_known_changelog = std::vector<std::string>(2000, std::string(40, static_cast<char>('a' + i % 26)));
        c.dismissed_version = std::to_string(i);
        (void)save_config(c);
      }
    }
    usleep(static_cast<useconds_t>(500 + delay_us(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    std::string text = read_config();
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << "round " << round << ": partial file of " << text.size() << " bytes";
    auto loaded = load_config();
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
  }
  // What killed writers left behind does not pile up: the next save removes it.
  ASSERT_TRUE(save_config(AppConfig{}).has_value());
  for (const auto& e : std::filesystem::directory_iterator(config_dir_)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "config.json" || name == "config.lock") << "left behind: " << name;
  }
}
