// Makes one sample of every answer, record and event the page receives, with the real
// commands and serialisers, and the page's types from the back end's declarations
// (wire_typescript.hpp). Both are made in the build folder and must equal the committed
// copies (tests/fixtures/contract/, ui/src/api/wire.ts), which the UI tests read: a
// renamed or retyped key fails on both sides. Request ids and timestamps are pinned so the
// files only change with the contract. `cmake --build --preset default --target
// refresh_contract` copies what was made here over the committed copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "command_fixture.hpp"
#include "ipc/envelope.hpp"
#include "ipc/records.hpp"
#include "texts/user_texts.hpp"
#include "wire_typescript.hpp"

using namespace pastelo;
using namespace pastelo::testing;

namespace {

namespace fs = std::filesystem;

// Kept as text because it is pasted into request ids, both by the regex replacement in pinned()
// and by plain joining in pinned_envelope().
constexpr const char* PINNED_MILLIS = "1714557600000";
constexpr const char* REFRESH =
    "if the contract changed on purpose: cmake --build --preset default --target refresh_contract";

// The build folder and the source folder come in as compile-time macros, so the tests do not
// depend on the directory they are started from.
const fs::path MADE_DIR = PASTELO_CONTRACT_BUILD_DIR;
const fs::path COMMITTED_SAMPLES = fs::path(PASTELO_SOURCE_DIR) / "tests" / "fixtures" / "contract";
const fs::path COMMITTED_TYPES = fs::path(PASTELO_SOURCE_DIR) / "ui" / "src" / "api" / "wire.ts";

void write_file(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  // Matters for wire.ts, which stays in the build folder between runs; the JSON samples are
  // deleted in SetUp and so are written anew each time.
  if (fs::exists(p) && read_file(p) == content) return;  // unchanged files keep their time stamps
  std::ofstream(p, std::ios::binary) << content;
  // A stream that cannot be opened or written fails silently, so the file is read back to turn
  // that into a test failure.
  EXPECT_EQ(read_file(p), content) << p;
}

// The refresh target only makes the files; it then copies them itself.
bool only_making() {
  // An empty value counts as not set. When it is set, the comparisons are skipped, because the
  // committed copies are expected to differ until they have been refreshed.
  const char* value = std::getenv("PASTELO_CONTRACT_ONLY_MAKE");
  return value != nullptr && *value != '\0';
}

// Gives bare file names, so that the made and the committed folder can be compared with each
// other. A missing folder gives an empty set, where the directory iterator would throw. Subfolders
// are not searched.
std::set<std::string> json_files_in(const fs::path& dir) {
  std::set<std::string> names;
  if (!fs::is_directory(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".json") names.insert(entry.path().filename().string());
  return names;
}

class ContractFixtures : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // Samples left from an earlier run must go first. Otherwise a sample that is no longer made
    // would still lie in the folder, and expect_committed_samples() would take it for a new one.
    // The names are collected before anything is deleted, so the folder does not change while it
    // is being read.
    for (const std::string& name : json_files_in(MADE_DIR)) fs::remove(MADE_DIR / name);
  }

  // The body of the single answer with its request id (and ping's timestamp) pinned.
  std::string pinned(const Call& c, AnswerKind expected) {
    // This method returns a value, so it cannot use ASSERT macros, which return nothing. It
    // reports the wrong count and gives back an empty text, which write_fixture() then refuses
    // under the sample's name.
    EXPECT_EQ(c.answers.size(), 1u);
    if (c.answers.empty()) return "";
    EXPECT_EQ(kind_name(c.answers[0].kind), kind_name(expected)) << c.answers[0].body;
    // Turns an id such as "ping-" with its changing digits into the same prefix with the pinned
    // digits. The dash after $1 also keeps those digits from being read as part of the group
    // number.
    std::string body = std::regex_replace(c.answers[0].body, std::regex(R"re("requestId":"([a-z-]+)-[0-9]+")re"),
                                          std::string(R"("requestId":"$1-)") + PINNED_MILLIS + "\"");
    // Matches a bare number only, so a timestamp sent as a quoted string would stay as it is and
    // make the sample differ on each run.
    return std::regex_replace(body, std::regex(R"("timestamp":[0-9]+)"), R"("timestamp":1714557600123)");
  }

  void write_fixture(const std::string& name, const std::string& text) {
    // A failed ASSERT leaves only this helper, so the remaining samples are still made and one run
    // shows all the differences.
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_TRUE(nlohmann::json::accept(text)) << name << ": " << text;
    write_file(MADE_DIR / (name + ".json"), text + "\n");
  }

  // Every sample made equals its committed copy, and every committed copy is still made.
  void expect_committed_samples() {
    if (only_making()) return;
    // Both directions are needed: the first loop finds new and changed samples, the second finds
    // committed files that nothing makes any more.
    const auto made = json_files_in(MADE_DIR);
    for (const std::string& name : made)
      EXPECT_EQ(read_file(COMMITTED_SAMPLES / name), read_file(MADE_DIR / name))
          << (COMMITTED_SAMPLES / name) << " differs from the sample made now; " << REFRESH;
    for (const std::string& name : json_files_in(COMMITTED_SAMPLES))
      EXPECT_TRUE(made.contains(name)) << (COMMITTED_SAMPLES / name) << " is no longer made; " << REFRESH;
  }
};

// Has a value for every optional field, including the announcement's detail and link, so that
// samples made from it show the keys an emptier record would lack.
constexpr const char* STORED = R"({
  "config_version": 1,
  "last_style": "crayon",
  "locale": "zh-CN",
  "save_path": "/Users/ada/Pictures",
  "announcement": {
    "text": "New brushes are here! See [the notes](https://pastelo.norvale.app/news).",
    "detail": "Version 0.2.0 brings crayons.\n\nRead more on https://norvale.app/blog.",
    "link_text": "Learn more",
    "link_url": "https://pastelo.norvale.app/news"
  },
  "last_known_version": "0.2.0",
  "last_known_changelog": [
    "New crayon brush",
    "Faster start"
  ],
  "last_update_check": "2024-05-01T10:00:00.123+00:00",
  "dismissed_version": "0.1.5",
  "changelog_shown": true,
  "last_known_force": false
})";

// Fills in all the fields of an available update. The test copies it and clears some of them for
// the sample that follows an installed update.
CheckUpdateData sample_update() {
  CheckUpdateData d;
  d.announcement_updated = true;
  d.changelog = std::vector<std::string>{"New crayon brush", "Faster start"};
  d.download_url = "https://releases.norvale.app/pastelo/pastelo-0.2.0.dmg";
  d.file_hash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  d.force = false;
  d.has_update = true;
  d.version = "0.2.0";
  return d;
}

// Builds the id directly, for example "check-update-" followed by the pinned digits, so these
// samples need no replacement afterwards.
std::string pinned_envelope(const RecordJson& data, std::string_view message, std::string_view prefix) {
  return success_envelope(data, message, std::string(prefix) + "-" + PINNED_MILLIS);
}

}  // namespace

TEST_F(ContractFixtures, WritesOneSampleOfEveryAnswerRecordAndEvent) {
  // The steps below share this stored record, so their order counts. Samples that only read it
  // come first; update_save_path and save_config_command change it later, and moving them up would
  // change the load and settings samples.
  write_config(STORED);

  // Answers of this module's commands, made by the commands themselves.
  write_fixture("ping.success", pinned(request("ping", "{}"), AnswerKind::resolve));
  // Uses call() because greet takes its arguments directly, without the "request" wrapper that
  // request() adds.
  write_fixture("greet.success", pinned(call("greet", R"({"name":"Ada"})"), AnswerKind::resolve));
  write_fixture("load_config_command.success", pinned(request("load_config_command", "{}"), AnswerKind::resolve));
  write_fixture("get_settings.success", pinned(request("get_settings", "{}"), AnswerKind::resolve));
  fake().picker.answer = "file:///Users/ada/My%20Drawings";
  write_fixture("select_folder.success", pinned(request("select_folder", "{}"), AnswerKind::resolve));
  // No answer from the picker stands for a cancelled dialog, which is still a resolved call and
  // not an error.
  fake().picker.answer = std::nullopt;
  write_fixture("select_folder.cancelled", pinned(request("select_folder", "{}"), AnswerKind::resolve));
  write_fixture(
      "open_external_link.success",
      pinned(request("open_external_link", R"({"url":"https://pastelo.norvale.app/news"})"), AnswerKind::resolve));

  write_fixture("error.101002", pinned(request("update_save_path", R"({"save_path":"  "})"), AnswerKind::reject_json));
  write_fixture("error.101003", pinned(request("save_config_command", R"({"locale":"de"})"), AnswerKind::reject_json));
  write_fixture("error.open_external_link.101003",
                pinned(request("open_external_link", R"({"url":"https://evil.example/"})"), AnswerKind::reject_json));
  // Set only after the successful open_external_link sample, because it stays in force for later
  // calls. The address below is one the command accepts, so the failure comes from the opener and
  // gives 000002 instead of 101003.
  fake().opener.fail_with = "Failed to start xdg-open: No such file or directory";
  write_fixture("error.000002", pinned(request("open_external_link", R"({"url":"https://pastelo.norvale.app/"})"),
                                       AnswerKind::reject_json));

  // The bridge's own refusal is a plain text; stored as a JSON string.
  const Call refused = request("update_save_path", "{}");
  ASSERT_EQ(refused.answers.size(), 1u);
  // dump() adds the quotes and escapes that make the plain text a valid JSON document, which
  // write_fixture() insists on.
  write_fixture("refusal.missing-field", nlohmann::json(refused.answers[0].body).dump());

  write_fixture("update_save_path.success",
                pinned(request("update_save_path", R"({"save_path":" /Users/ada/Drawings "})"), AnswerKind::resolve));
  write_fixture("save_config_command.success",
                pinned(request("save_config_command", R"({"locale":"en","clear_post_update_changelog":true})"),
                       AnswerKind::resolve));
  // The comma operator makes sure the record is replaced before the request reads it. The new
  // record has no announcement, which gives the page's tests the variant without one.
  write_fixture("get_settings.success.no-announcement",
                pinned((write_config(R"({"config_version":1,"last_style":"crayon","save_path":"/Users/ada/Pictures"})"),
                        request("get_settings", "{}")),
                       AnswerKind::resolve));

  // Answers of the update commands and the events, from their records.
  write_fixture("check_update.success", pinned_envelope(to_json(sample_update()), "操作成功", "check-update"));
  // Left at its defaults, which is the record for a check that found nothing new.
  CheckUpdateData no_update;
  write_fixture("check_update.no-update", pinned_envelope(to_json(no_update), "操作成功", "check-update"));
  write_fixture("start_update.success",
                pinned_envelope(to_json(StartUpdateData{true}), "已开始下载更新", "start-update"));
  write_fixture("error.check_update.000002",
                to_json_text(build_ipc_error_with_message("000002", std::string("check-update-") + PINNED_MILLIS,
                                                          UPDATE_CHECK_FAILED_TEXT.zh,
                                                          "Failed to fetch update.json: Timeout was reached")));
  // Made without an err text, unlike the error above, and given a reason instead, so the two
  // samples show both shapes of an error.
  IpcError incomplete = build_ipc_error_with_message("000002", std::string("start-update-") + PINNED_MILLIS,
                                                     UPDATE_INFO_INCOMPLETE_TEXT.zh);
  incomplete.reason = std::string(UPDATE_INFO_INCOMPLETE_REASON);
  write_fixture("error.start_update.000002", to_json_text(incomplete));

  write_fixture("update-progress.downloading",
                to_json_text(to_json(UpdateProgressEvent{std::nullopt, 42, UpdateStatus::downloading})));
  write_fixture("update-progress.installing",
                to_json_text(to_json(UpdateProgressEvent{std::nullopt, 0, UpdateStatus::installing})));
  write_fixture("update-progress.completed",
                to_json_text(to_json(UpdateProgressEvent{std::nullopt, 100, UpdateStatus::completed})));
  write_fixture("update-progress.failed",
                to_json_text(to_json(
                    UpdateProgressEvent{std::string(PACKAGE_VERIFICATION_FAILED_TEXT.zh), 0, UpdateStatus::failed})));
  // Differs from the failed sample above by its fourth value, the reason; the other progress
  // events leave it out.
  write_fixture("update-progress.failed.incomplete",
                to_json_text(to_json(UpdateProgressEvent{std::string(UPDATE_INFO_INCOMPLETE_TEXT.en), 0,
                                                         UpdateStatus::failed,
                                                         std::string(UPDATE_INFO_INCOMPLETE_REASON)})));
  // After the update is installed there is nothing left to download, so the address and hash are
  // cleared while the version and the notes stay.
  CheckUpdateData after_update = sample_update();
  after_update.announcement_updated = false;
  after_update.has_update = false;
  after_update.download_url.reset();
  after_update.file_hash.reset();
  write_fixture("post-update-changelog", to_json_text(to_json(after_update)));
  write_fixture("update-checked", to_json_text(to_json(sample_update())));
  AnnouncementChangedEvent changed;
  changed.announcement.text = "New brushes are here!";
  changed.announcement.link_text = "Learn more";
  changed.announcement.link_url = "https://pastelo.norvale.app/news";
  write_fixture("announcement-changed", to_json_text(to_json(changed)));

  // Must come last: called earlier, it would report every sample not yet made as no longer made.
  expect_committed_samples();
}

TEST(ContractTypes, ThePageTypesAreMadeFromTheDeclarations) {
  const fs::path made = MADE_DIR / "wire.ts";
  // Written before the only_making() check, because the refresh target needs the file too. The .ts
  // extension keeps it out of json_files_in(), so the sample tests neither delete nor compare it.
  write_file(made, wire_typescript());
  if (only_making()) return;
  EXPECT_EQ(read_file(COMMITTED_TYPES), read_file(made))
      << COMMITTED_TYPES << " differs from the page types made now; " << REFRESH;
}
