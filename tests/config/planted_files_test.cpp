// Files planted at the store's names (a FIFO, a symbolic link) never hang the store, are
// never followed, and never make it write outside the configuration directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "config/store.hpp"
#include "fixtures/child_run.hpp"
#include "fixtures/temp_config_dir.hpp"

using namespace pastelo;
namespace fs = std::filesystem;

namespace {

// The victim is an existing file, so writing through the link would change its content. The link
// to nowhere has no target, so an open that creates files would make one appear outside.
enum class Plant { fifo, link_to_victim, link_to_nowhere };
enum class Op { load, save };

struct PlantedCase {
  const char* name;
  // File name within the configuration directory at which the plant is put.
  const char* at;
  Plant plant;
  Op op;
  const char* error_prefix;  // nullptr: the operation succeeds
};

// Lets the test framework print a failing case by its name.
std::ostream& operator<<(std::ostream& os, const PlantedCase& c) { return os << c.name; }

// Opening a FIFO can block until another process opens its other end, which nobody does here; the
// limit turns such a hang into a failed case.
constexpr auto DEADLINE = std::chrono::seconds(10);

// Maps each path to its content, so a changed, added or removed file makes two snapshots differ.
// It opens what it finds and is therefore used on the outside directory, not on the one that may
// hold a FIFO.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    files[e.path().string()] = ss.str();
  }
  return files;
}

class ConfigPlantedFiles : public pastelo::testing::TempConfigDir, public ::testing::WithParamInterface<PlantedCase> {
 protected:
  fs::path outside() const { return root_ / "outside"; }
};

TEST_P(ConfigPlantedFiles, NeverHangsFollowsOrWritesOutside) {
  const PlantedCase& c = GetParam();
  fs::create_directories(outside());
  // A well-formed configuration on purpose: a load that followed the link would succeed, and the
  // expected refusal would be missed.
  const std::string victim_text = R"({"config_version":1,"last_style":"victim","save_path":"/victim"})";
  std::ofstream(outside() / "victim.json") << victim_text;
  fs::create_directories(config_dir_);
  AppConfig initial;
  initial.save_path = "/x";
  // Skipped when the plant itself takes the name config.json, since neither mkfifo nor
  // create_symlink replaces an existing file.
  if (std::string(c.at) != "config.json") write_config(serialize_config(initial));

  const fs::path planted = config_dir_ / c.at;
  switch (c.plant) {
    case Plant::fifo: ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0); break;
    case Plant::link_to_victim: fs::create_symlink(outside() / "victim.json", planted); break;
    case Plant::link_to_nowhere: fs::create_symlink(outside() / "created-through-link", planted); break;
  }
  const auto outside_before = snapshot(outside());

  AppConfig saved = initial;
  // Makes the saved configuration differ from the initial one, so the file's content shows whether
  // the save took effect.
  saved.dismissed_version = "2.0.0";
  // The child's work is judged by its report and by what it left on disk, as its memory is gone. A
  // timeout and a crash both come back as no outcome.
  auto outcome = pastelo::testing::run_in_child(
      [&]() -> Status {
        if (c.op == Op::save) return save_config(saved);
        auto loaded = load_config();
        if (!loaded) return fail(loaded.error());
        return {};
      },
      DEADLINE);

  ASSERT_TRUE(outcome.has_value()) << "the store hung or crashed";
  if (c.error_prefix) {
    ASSERT_FALSE(outcome->ok);
    EXPECT_TRUE(outcome->error.starts_with(c.error_prefix)) << outcome->error;
    EXPECT_GT(outcome->error.size(), std::string(c.error_prefix).size()) << "the cause follows the text";
  } else {
    ASSERT_TRUE(outcome->ok) << outcome->error;
  }
  EXPECT_EQ(snapshot(outside()), outside_before) << "nothing outside the configuration directory is written";

  struct stat st {};
  // After a successful save config.json must be a regular file with the new content. lstat looks
  // at the name itself; stat would follow a link and report its target.
  if (c.op == Op::save && !c.error_prefix) {
    ASSERT_EQ(lstat(config_file().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Reached by the refused operations on a plant beside config.json: the real file must still
    // hold the initial configuration.
    EXPECT_EQ(read_config(), serialize_config(saved));
  } else if (std::string(c.at) != "config.json") {
    EXPECT_EQ(read_config(), serialize_config(initial));
  } else {
    // The plant is config.json itself and was refused. Unlike a regular file with unreadable
    // content, it is neither moved aside nor replaced by defaults.
    ASSERT_EQ(lstat(config_file().c_str(), &st), 0);
    EXPECT_EQ(S_ISFIFO(st.st_mode), c.plant == Plant::fifo) << "a refused file stays as it is";
    EXPECT_EQ(S_ISLNK(st.st_mode), c.plant != Plant::fifo) << "a refused file stays as it is";
  }
  for (const auto& e : fs::directory_iterator(config_dir_)) {
    const std::string name = e.path().filename().string();
    // The planted name is allowed because a refused plant stays; a new temporary file under
    // another name would be reported.
    EXPECT_TRUE(name == "config.json" || name == "config.lock" || name == c.at) << "left behind: " << name;
  }
}

// The two cases at config.tmp are the ones that succeed: a save has to get past whatever holds
// that name. At config.lock and config.json a plant stops the operation. Case names become test
// names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigPlantedFiles,
    ::testing::Values(PlantedCase{"FifoAtConfigFileIsRefusedOnLoad", "config.json", Plant::fifo, Op::load,
                                  "Failed to read config file: "},
                      PlantedCase{"LinkAtConfigFileIsRefusedOnLoad", "config.json", Plant::link_to_victim, Op::load,
                                  "Failed to read config file: "},
                      PlantedCase{"LinkAtOldTempNameDoesNotRedirectTheSave", "config.tmp", Plant::link_to_victim,
                                  Op::save, nullptr},
                      PlantedCase{"FifoAtOldTempNameDoesNotBlockTheSave", "config.tmp", Plant::fifo, Op::save, nullptr},
                      PlantedCase{"FifoAtLockFileIsRefusedOnLoad", "config.lock", Plant::fifo, Op::load,
                                  "Failed to lock config file: "},
                      PlantedCase{"FifoAtLockFileIsRefusedOnSave", "config.lock", Plant::fifo, Op::save,
                                  "Failed to lock config file: "},
                      PlantedCase{"DanglingLinkAtLockFileCreatesNothing", "config.lock", Plant::link_to_nowhere,
                                  Op::load, "Failed to lock config file: "},
                      PlantedCase{"LinkAtLockFileIsRefusedOnSave", "config.lock", Plant::link_to_victim, Op::save,
                                  "Failed to lock config file: "}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

}  // namespace
