/*
 * Tests derive from the fixture, whose setup builds a fresh tree under /tmp and points the
 * environment at it before the test body runs. The helpers then work on config.json inside that
 * tree, so code that looks up its folders through the environment meets the files a test wrote.
 * Captured log lines are shared state behind a mutex and are read through lines().
 */
#pragma once
// Gives each test its own HOME and PASTELO_CONFIG_DIR and captures diagnostic lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "support/log.hpp"

namespace pastelo::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class TempConfigDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/pastelo-config-XXXXXX";
    root_ = mkdtemp(pattern);
    home_ = root_ / "home";
    // The config folder is named but not created, so a test starts without one until a helper or
    // the tested code makes it.
    config_dir_ = root_ / "config";
    std::filesystem::create_directories(home_);
    setenv("HOME", home_.c_str(), 1);
    setenv("PASTELO_CONFIG_DIR", config_dir_.c_str(), 1);
    log::set_sink_for_tests([this](std::string_view line) {
      std::lock_guard lock(lines_mutex_);
      lines_.emplace_back(line);
    });
  }
  void TearDown() override {
    // The sink captures this, so it is detached before the fixture is destroyed.
    log::set_sink_for_tests(nullptr);
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::filesystem::path config_file() const { return config_dir_ / "config.json"; }
  std::string downloads() const { return (home_ / "Downloads").string(); }
  void write_config(const std::string& text) {
    std::filesystem::create_directories(config_dir_);
    std::ofstream(config_file(), std::ios::binary) << text;
  }
  // A config.json the store cannot read and must not move aside: a folder at its name.
  void make_config_unreadable() {
    std::filesystem::remove_all(config_file());
    std::filesystem::create_directories(config_file());
  }
  bool config_is_unreadable() const { return std::filesystem::is_directory(config_file()); }
  std::string read_config() const {
    std::ifstream in(config_file(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(lines_mutex_);
    return lines_;
  }

  std::filesystem::path root_, home_, config_dir_;
  std::mutex lines_mutex_;
  std::vector<std::string> lines_;
};

}  // namespace pastelo::testing
