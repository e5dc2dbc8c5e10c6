/*
 * Runs the configuration store against real files in a temporary directory. Most tests write a
 * chosen text, call load_config, save_config or modify_config, and then compare three things: the
 * returned configuration, the file's content and the log lines. The three can differ, since some
 * repairs reach the caller but not the file. The log lines gather in the fixture's lines_, so
 * tests that go through several cases clear it between them.
 */
#include "config/store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <thread>

#include "fixtures/temp_config_dir.hpp"

using namespace pastelo;
namespace fs = std::filesystem;

namespace {
class ConfigStore : public pastelo::testing::TempConfigDir {
 protected:
  bool printed(const std::string& line) {
    auto l = lines();
    return std::find(l.begin(), l.end(), line) != l.end();
  }
  // Gives the whole log lines that contain the part, in logging order, or an empty list.
  std::vector<std::string> matching(std::string_view part) {
    std::vector<std::string> out;
    for (auto& l : lines())
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }
};
// A migration for missing fields logs these three in this order; a rewrite caused by the locale
// alone logs the last two.
constexpr const char* NEEDED = "Config migration needed: fields missing in config file";
constexpr const char* SAVING = "Saving migrated config to file...";
constexpr const char* DONE = "Config migration completed successfully";
}  // namespace

TEST_F(ConfigStore, FirstLoadCreatesTheFourLineDefaultFile) {
  auto config = load_config();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->save_path, downloads());
  EXPECT_FALSE(config->announcement.has_value());
  // Unset optional fields are left out of the file, except the announcement, which is written as
  // null. Creating the file is not a migration and logs nothing.
  EXPECT_EQ(read_config(), "{\n  \"config_version\": 1,\n  \"last_style\": \"crayon\",\n  \"save_path\": \"" +
                               downloads() + "\",\n  \"announcement\": null\n}");
  EXPECT_TRUE(lines().empty());
}

TEST_F(ConfigStore, SaveWritesEveryFieldInOrderWithNonAsciiAsIs) {
  AppConfig c;
  c.locale = "zh-CN";
  c.save_path = "/Users/小明/画";
  // The missing detail is written as null inside the announcement, not left out.
  c.announcement = AnnouncementConfig{"新功能", std::nullopt, "看看", "https://norvale.app/x"};
  c.last_known_version = "1.2.0";
  // An empty list is a set value and is written as [], unlike an unset one, whose key is absent;
  // the same holds for false in changelog_shown.
  c.last_known_changelog = std::vector<std::string>{};
  c.last_update_check = "2026-01-01T00:00:00+00:00";
  c.dismissed_version = "1.1.0";
  c.changelog_shown = false;
  c.last_known_force = true;
  ASSERT_TRUE(save_config(c).has_value());
  EXPECT_EQ(read_config(), R"({
  "config_version": 1,
  "last_style": "crayon",
  "locale": "zh-CN",
  "save_path": "/Users/小明/画",
  "announcement": {
    "text": "新功能",
    "detail": null,
    "link_text": "看看",
    "link_url": "https://norvale.app/x"
  },
  "last_known_version": "1.2.0",
  "last_known_changelog": [],
  "last_update_check": "2026-01-01T00:00:00+00:00",
  "dismissed_version": "1.1.0",
  "changelog_shown": false,
  "last_known_force": true
})");
  auto back = load_config();
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, c);
  EXPECT_TRUE(lines().empty()) << "a current file is not rewritten";
}

// A file whose content cannot be read as a configuration would stop every settings command
// and update check for good. It is kept aside, whole, under a new name beside it, and the
// store goes on from defaults as on a first start.
TEST_F(ConfigStore, UnreadableFilesAreKeptAsideAndTheStoreStartsFromDefaults) {
  // The reason prefix tells at which stage a text was refused. Bytes that are not UTF-8 and an
  // oversized file fail as reading, the other cases as parsing. The oversized one is 17 MiB of
  // spaces, which would also fail to parse, so its prefix shows that the size is checked first.
  struct Case {
    const char* name;
    std::string contents;
    std::string reason_prefix;
  } cases[] = {
      {"Empty", "", "Failed to parse config file: "},
      {"OnlyABracket", "[", "Failed to parse config file: "},
      {"Truncated", "{\n  \"config_version\": 1,\n  \"last_style\": \"cra", "Failed to parse config file: "},
      {"NotUtf8", "{\"config_version\":1,\"last_style\":\"\xFF\",\"save_path\":null}", "Failed to read config file: "},
      {"VersionAsText", R"({"config_version":"1","last_style":"c","save_path":null})", "Failed to parse config file: "},
      {"NegativeVersion", R"({"config_version":-1,"last_style":"c","save_path":null})",
       "Failed to parse config file: "},
      {"FractionalVersion", R"({"config_version":1.5,"last_style":"c","save_path":null})",
       "Failed to parse config file: "},
      {"NullStyle", R"({"config_version":1,"last_style":null,"save_path":null})", "Failed to parse config file: "},
      {"NumberInChangelog", R"({"config_version":1,"last_style":"c","save_path":null,"last_known_changelog":["a",3]})",
       "Failed to parse config file: "},
      {"NumericLocale", R"({"config_version":1,"last_style":"c","save_path":null,"locale":5})",
       "Failed to parse config file: "},
      {"NullAnnouncementText", R"({"config_version":1,"last_style":"c","save_path":null,"announcement":{"text":null}})",
       "Failed to parse config file: "},
      {"TooLarge", std::string(17 * 1024 * 1024, ' '), "Failed to read config file: "},
  };
  const std::string defaults = "{\n  \"config_version\": 1,\n  \"last_style\": \"crayon\",\n  \"save_path\": \"" +
                               downloads() + "\",\n  \"announcement\": null\n}";
  // The name holds a time to the second and, where needed, a number after it that keeps two files
  // of the same second apart.
  const std::regex aside_name(R"(config\.broken-\d{8}T\d{6}Z(-\d+)?\.json)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case without the files of the one before, so exactly one file kept aside can be
    // expected below.
    fs::remove_all(config_dir_);
    lines_.clear();
    write_config(c.contents);
    auto config = load_config();
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(config->save_path, downloads());
    // The defaults are on disk as soon as the load returns, not at some later save.
    EXPECT_EQ(read_config(), defaults);

    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(config_dir_))
      if (std::regex_match(e.path().filename().string(), aside_name)) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u) << "the broken file, kept beside under a new name";
    EXPECT_EQ(pastelo::testing::read_file(aside[0]), c.contents) << "kept as it was";
    const auto warnings = matching("level=WARN");
    ASSERT_EQ(warnings.size(), 1u);
    // Compared by its start, because the reason goes on after the prefix with details that differ
    // from case to case.
    EXPECT_TRUE(warnings[0].starts_with(
        R"(level=WARN msg="Config file unreadable; kept aside and started from defaults" path=")" +
        config_file().string() + R"(" kept_as=")" + aside[0].string() + R"(" reason=")" + c.reason_prefix))
        << warnings[0];
  }
}

TEST_F(ConfigStore, AFileKeptAsideNeverReplacesAnEarlierOne) {
  for (int i = 0; i < 3; ++i) {
    // "{0", "{1" and "{2" are three different broken texts. The loads follow one another quickly,
    // so names made of the time alone could coincide and a later file would replace an earlier
    // one.
    write_config("{" + std::to_string(i));
    ASSERT_TRUE(load_config().has_value());
  }
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(config_dir_))
    if (e.path().filename().string().starts_with("config.broken-"))
      kept.push_back(pastelo::testing::read_file(e.path()));
  // Directory order is unspecified, so the texts are sorted before the comparison.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"{0", "{1", "{2"}));
}

TEST_F(ConfigStore, ADirectoryInPlaceOfTheFileCannotBeRead) {
  fs::create_directories(config_file());
  auto result = load_config();
  ASSERT_FALSE(result.has_value());
  // A directory gives a read error to the caller; keeping aside and starting from defaults is for
  // files with bad content.
  EXPECT_EQ(result.error().kind, ConfigError::read) << result.error();
}

TEST_F(ConfigStore, EmptyObjectIsMigratedToDefaultsAndRewritten) {
  // The known fields are all absent, which triggers the migration. The rewrite is made from the
  // configuration in memory, so the unknown key does not survive it.
  write_config("{\"unknown\": 5}");
  auto config = load_config();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->save_path, downloads());
  EXPECT_EQ(config->last_style, "crayon");
  EXPECT_EQ(lines(), (std::vector<std::string>{NEEDED, SAVING, DONE}));
  EXPECT_EQ(read_config(), serialize_config(*config));
  EXPECT_EQ(read_config().find("unknown"), std::string::npos);
}

TEST_F(ConfigStore, CompleteFileWithVersionZeroIsRepairedInMemoryOnly) {
  // No required field is missing, so the load does not rewrite the file: version and style are
  // repaired for the caller, while the text on disk keeps its 0, its empty style and its extra
  // key.
  const std::string text = R"({"config_version":0,"last_style":"","save_path":"/x","announcement":null,"extra":1})";
  write_config(text);
  auto config = load_config();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->config_version, 1u);
  EXPECT_EQ(config->last_style, "crayon");
  // A null in the file and an absent key are different: null reads as an announcement with empty
  // text, an absent key as none.
  ASSERT_TRUE(config->announcement.has_value()) << "null announcement reads as one with empty text";
  EXPECT_EQ(config->announcement->text, "");
  EXPECT_EQ(read_config(), text);
  EXPECT_TRUE(lines().empty());
}

TEST_F(ConfigStore, StoredLocaleIsNormalisedAndRewrittenWithoutTheMissingFieldsLine) {
  // A locale that changes when normalised is enough for a rewrite. "ZH" becomes zh-CN, " en-GB"
  // becomes en-US, and the unsupported "fr-FR" is removed.
  struct Case {
    const char* stored;
    std::optional<std::string> expected;
  } cases[] = {{"ZH", "zh-CN"}, {"fr-FR", std::nullopt}, {" en-GB", "en-US"}};
  for (const auto& c : cases) {
    lines_.clear();
    write_config(std::string(R"({"config_version":1,"last_style":"crayon","save_path":"/x","locale":")") + c.stored +
                 "\"}");
    auto config = load_config();
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(config->locale, c.expected);
    EXPECT_EQ(lines(), (std::vector<std::string>{SAVING, DONE}));
    EXPECT_EQ(read_config(), serialize_config(*config));
  }
  lines_.clear();
  write_config(R"({"config_version":1,"last_style":"crayon","save_path":"/x","locale":"zh-CN"})");
  ASSERT_TRUE(load_config().has_value());
  EXPECT_TRUE(lines().empty()) << "an already normal locale changes nothing";
}

TEST_F(ConfigStore, NullSavePathReadsAsDownloadsButFileKeepsNull) {
  // A null save_path counts as present, so no migration starts. The caller gets the download
  // directory while the file keeps null, and a later load works the path out again.
  const std::string text = R"({"config_version":1,"last_style":"crayon","save_path":null})";
  write_config(text);
  auto config = load_config();
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->save_path, downloads());
  EXPECT_FALSE(config->announcement.has_value()) << "absent key stays none";
  EXPECT_EQ(read_config(), text);
}

TEST_F(ConfigStore, NonObjectTopLevelNeedsMigrationButCannotBeParsed) {
  write_config("[1,2]");
  auto config = load_config();
  ASSERT_TRUE(config.has_value()) << config.error();
  const auto l = lines();
  // An array has none of the fields, so the missing-fields line comes first. Reading it as a
  // configuration then fails, and the warning about the file kept aside takes the place of the two
  // saving lines.
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], NEEDED);
  EXPECT_TRUE(l[1].starts_with("level=WARN")) << l[1];
  EXPECT_EQ(read_config(), serialize_config(*config));
}

TEST_F(ConfigStore, FailedTempFileCreationKeepsTheOldFile) {
  // Puts a complete file in place first, so there is something that the failed save could damage.
  ASSERT_TRUE(load_config().has_value());
  const std::string before = read_config();
  fs::create_directories(config_dir_ / "config.tmp");  // open() for writing fails on a directory
  AppConfig c;
  auto saved = save_config(c);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind, ConfigError::write) << saved.error();
  EXPECT_EQ(read_config(), before);
}

TEST_F(ConfigStore, SaveReusesALeftoverTempFile) {
  fs::create_directories(config_dir_);
  // The leftover is longer than a default configuration, so if it were not emptied before writing,
  // its tail would show up in the comparison below.
  std::ofstream(config_dir_ / "config.tmp") << std::string(5000, 'x');
  AppConfig c;
  ASSERT_TRUE(save_config(c).has_value());
  EXPECT_FALSE(fs::exists(config_dir_ / "config.tmp"));
  EXPECT_EQ(read_config(), serialize_config(c));
}

TEST_F(ConfigStore, UpdateConfigStagesReportWhereItFailed) {
  auto refused = modify_config([](AppConfig& c) -> Result<ConfigChange> {
    // Changes the configuration before refusing, to show that the edit is dropped along with the
    // refusal.
    c.dismissed_version = "9.9.9";
    return fail("no");
  });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ErrorKind{}) << "the change's own error comes back as it is";
  EXPECT_EQ(refused.error().text, "no");
  EXPECT_EQ(read_config().find("9.9.9"), std::string::npos) << "a refused change writes nothing";

  fs::remove(config_file());
  fs::create_directories(config_file());  // cannot be read, and is not set aside
  // This change would ask for a save, but the load before it fails and its read error is what
  // comes back. The directory must still be there afterwards.
  auto broken = modify_config([](AppConfig&) -> Result<ConfigChange> { return ConfigChange::save; });
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().kind, ConfigError::read) << broken.error();
  EXPECT_TRUE(fs::is_directory(config_file()));
}

TEST_F(ConfigStore, ConcurrentUpdatesLoseNoChange) {
  ASSERT_TRUE(load_config().has_value());
  // 8 threads with 500 increments each must end at 4000. If two of them both read 41 and both
  // wrote 42, the total would stop at 3999. The threads share one process, so the store has to
  // keep them apart here as well as separate processes.
  constexpr int threads = 8, increments = 500;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([] {
      for (int i = 0; i < increments; ++i) {
        auto r = modify_config([](AppConfig& c) -> Result<ConfigChange> {
          // An absent version counts as 0, so the first increment writes "1".
          int n = c.dismissed_version ? std::stoi(*c.dismissed_version) : 0;
          c.dismissed_version = std::to_string(n + 1);
          return ConfigChange::save;
        });
        // Within the lambda a failed assertion ends this one worker; the others go on, and the
        // total below comes out short.
        ASSERT_TRUE(r.has_value());
      }
    });
  // All workers must be done before the final load, or it would see a count still rising.
  for (auto& w : workers) w.join();
  auto config = load_config();
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->dismissed_version, std::to_string(threads * increments));
}
