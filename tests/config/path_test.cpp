/*
 * Checks where the configuration file is placed as the environment changes. The tests set or clear
 * PASTELO_CONFIG_DIR, XDG_CONFIG_HOME or HOME and then ask for the path, so the lookup has to
 * follow the values of that moment. Expected paths are built from the fixture's root_ and home_.
 */
#include "config/path.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "config/store.hpp"
#include "fixtures/temp_config_dir.hpp"

using namespace pastelo;
namespace fs = std::filesystem;

using ConfigPath = pastelo::testing::TempConfigDir;

TEST_F(ConfigPath, CreatesAMissingNestedConfigDirectory) {
  auto nested = root_ / "a" / "b" / "c";
  setenv("PASTELO_CONFIG_DIR", nested.c_str(), 1);
  // Asking for the path is also what creates the missing directories, all three levels of them.
  auto path = get_config_path();
  ASSERT_TRUE(path.has_value()) << path.error();
  EXPECT_EQ(*path, (nested / "config.json").string());
  EXPECT_TRUE(fs::is_directory(nested));
}

TEST_F(ConfigPath, EmptyValuePlacesTheFileInTheWorkingDirectory) {
  setenv("PASTELO_CONFIG_DIR", "", 1);
  // An error turns into "?", which equals no expected path and so fails the comparison.
  EXPECT_EQ(get_config_path().value_or("?"), "config.json");
}

TEST_F(ConfigPath, WithoutOverrideUsesThePerUserAppDirectory) {
  unsetenv("PASTELO_CONFIG_DIR");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(get_config_path().value_or("?"), (home_ / ".config/com.norvale.pastelo-app/config.json").string());
  setenv("XDG_CONFIG_HOME", (root_ / "xdg").c_str(), 1);
  EXPECT_EQ(get_config_path().value_or("?"), (root_ / "xdg/com.norvale.pastelo-app/config.json").string());
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ConfigPath, InvalidUtf8OverrideIsIgnored) {
  // The byte 0xFF cannot occur in UTF-8, so the lookup goes on as if no override were set.
  setenv("PASTELO_CONFIG_DIR", (root_.string() + "/\xFF").c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(get_config_path().value_or("?"), (home_ / ".config/com.norvale.pastelo-app/config.json").string());
}

TEST_F(ConfigPath, AFileInPlaceOfTheDirectoryIsACreateError) {
  // A regular file cannot have a child directory, hence ENOTDIR; loading must fail too instead of
  // falling back to another place.
  auto blocker = root_ / "blocker";
  std::ofstream(blocker) << "x";
  setenv("PASTELO_CONFIG_DIR", (blocker / "sub").c_str(), 1);
  auto path = get_config_path();
  ASSERT_FALSE(path.has_value());
  EXPECT_EQ(path.error().kind, ConfigError::folder) << path.error();
  EXPECT_EQ(path.error().error_number, ENOTDIR) << path.error();
  EXPECT_FALSE(load_config().has_value());
}

TEST_F(ConfigPath, EmptyHomeFallsBackToTheUserDatabase) {
  setenv("HOME", "", 1);
  auto home = home_directory();
  ASSERT_TRUE(home.has_value());
  EXPECT_FALSE(home->empty());
  EXPECT_EQ(get_default_download_dir(), (fs::path(*home) / "Downloads").string());
}
