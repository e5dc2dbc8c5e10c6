// start_update and the update task end to end: real TLS download, real digest, the fake
// hdiutil/cp on PATH, the restart request on the recording handle.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <regex>

#include "archive_writer.hpp"
#include "command_call.hpp"
#include "commands/update.hpp"
#include "update/download.hpp"
#include "update/flow.hpp"
#include "update_test_env.hpp"

namespace pastelo {
namespace {
using testing::call_command;
using testing::progress;

using testing::PrintTo;

using nlohmann::json;
using Manifest = nlohmann::ordered_json;
using testing::FakePrograms;
using testing::UpdateTest;

// What the download left in the temporary directory: nothing, whatever happened.
std::vector<std::string> leftovers(const std::filesystem::path& dir) {
  // Lists one level: a folder counts as one name and what it holds is not visited. The order is
  // whatever the iterator yields. A missing directory throws.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

// Fixture for the macOS flow. A test arranges a fault or a manifest edit, calls start(), and then
// reads the result from the recorded events, the log, the fake programs' calls and the restart
// count.
class UpdateFlow : public UpdateTest {
 protected:
  // GTEST_SKIP returns from this function, so the base set-up is left out too and gtest does not
  // run the test body.
  void SetUp() override {
    if (!FakePrograms::usable()) GTEST_SKIP() << "the fake hdiutil needs a writable /Volumes";
    UpdateTest::SetUp();
    // An English reader: the events carry the task's own English texts as they are.
    app_->system_language = "en_US.UTF-8";
  }

  // Publishes 0.2.0 with `image` and runs start_update; waits for the task.
  CommandResult start(std::string_view image = std::string(1000, 'i'),
                      const std::function<void(Manifest&)>& edit = {}) {
    // The order matters: `edit` runs after publish_image, so it can read and alter the digest of
    // `image`, and before publish, so the server hands out the altered manifest.
    auto m = manifest("0.2.0");
    publish_image(m, image);
    if (edit) edit(m);
    publish(m);
    // The command answers as soon as the task is accepted. The wait lets callers check events and
    // files straight after start(), without racing the task.
    auto answer = call_command(app_, "start-update", start_update_command);
    app_->wait_for_tasks();
    return answer;
  }
  // Holds the events of all tasks run so far in the test, oldest first. After a second start(),
  // back() therefore speaks of the newer task. The vector is a fresh copy on each call.
  std::vector<json> progress_events() const { return payloads("update-progress"); }
  // Where an older version wrote every download: a name anyone could plant something at.
  std::filesystem::path predictable_path() const { return download_dir_.path() / "Pastelo-0.2.0.dmg"; }
  std::vector<std::string> download_leftovers() const { return leftovers(download_dir_.path()); }
  void use_download_timeout(std::chrono::milliseconds t) {
    // settings() gives the fixture's usual values, not those last put in use, so calling this
    // drops a change made by an earlier use_settings.
    auto s = settings();
    s.download_timeout = t;
    use_settings(s);
  }
  // The task failed once with `error` after `downloading` events, installed nothing.
  void expect_failed(const std::string& error, std::vector<json> before = {},
                     std::optional<std::string> reason = std::nullopt) {
    // Fits a test that ran one task, since events, log lines and program calls add up. The whole
    // event list is compared, so a surplus or missing event fails too. `before` is taken by value
    // so that the failure can be appended to it.
    before.push_back(progress("failed", 0, error, reason));
    EXPECT_EQ(progress_events(), before);
    EXPECT_EQ(log_->matching("Update flow failed"), std::vector<std::string>{"Update flow failed: " + error});
    EXPECT_TRUE(programs_.calls().empty());
    EXPECT_EQ(app_->restarts(), 0);
  }

  // Built together with the fixture, so it exists before SetUp runs. Being a member of the derived
  // class, it is destroyed after TearDown but before the members of UpdateTest.
  FakePrograms programs_;
};

// Follows one successful update through its traces: the answer, the events, the three program
// calls, the files left on disk and the restart.
TEST_F(UpdateFlow, InstallsTheVerifiedImageAndRestarts) {
  auto answer = start();
  ASSERT_TRUE(answer) << answer.error().message;
  // The answer is JSON text and says no more than that the download began; the outcome comes later
  // through the events.
  auto envelope = json::parse(*answer);
  EXPECT_EQ(envelope["code"], "000001");
  EXPECT_EQ(envelope["message"], "Update download started");
  EXPECT_EQ(envelope["data"], json::parse(R"({"success":true})"));
  // The rest of the id differs from call to call, so the prefix is what can be compared.
  EXPECT_TRUE(envelope["requestId"].get<std::string>().starts_with("start-update-"));

  EXPECT_EQ(progress_events().front(), progress("downloading", 0));
  EXPECT_EQ(progress_events().back(), progress("completed", 100));
  // Counted from the end, because the number of percentages between 0 and 100 depends on how the
  // data arrives. The temporary vector lives until the whole comparison is done, so the iterator
  // stays valid.
  EXPECT_EQ(*(progress_events().end() - 2), progress("installing", 0));
  EXPECT_EQ(*(progress_events().end() - 3), progress("downloading", 100));
  EXPECT_EQ(app_->restarts(), 1);

  const auto calls = programs_.calls();
  // These are ASSERTs because the lines below index into the lists; going on with a shorter list
  // would read past its end.
  ASSERT_EQ(calls.size(), 3u);
  ASSERT_EQ(calls[0].size(), 4u);
  // Mounted from a folder made for this download, that only this user can enter.
  const std::string image = calls[0][2];
  // The six characters before the file name change with each download, so the path is taken from
  // the recorded call and matched against a pattern.
  EXPECT_TRUE(std::regex_match(
      image, std::regex(download_dir_.path().string() + "/pastelo-update-[A-Za-z0-9]{6}/Pastelo-0\\.2\\.0\\.dmg")))
      << image;
  // Mode 700 lets the owner alone read, write and enter the folder. The folder is already removed
  // by now, so its mode and owner are read from the note made during the run.
  EXPECT_EQ(testing::read_file(programs_.work_dir() / "image-info"), "700 " + std::to_string(::getuid()) + "\n");
  const std::string& mp = programs_.mount_point();
  ASSERT_EQ(calls[1].size(), 4u);
  const std::string staged = calls[1][3];  // beside the installed bundle, hidden
  EXPECT_TRUE(staged.starts_with((install_root() / "Applications/.Pastelo.app-update-").string())) << staged;
  // Comparing the full list fixes the order as well: attach, copy out of the mounted image,
  // detach. A fourth call would fail the test.
  EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"hdiutil", "attach", image, "-nobrowse"},
                                                          {"cp", "-R", mp + "/Pastelo.app", staged},
                                                          {"hdiutil", "detach", mp}}));
  const auto bundle = install_root() / "Applications/Pastelo.app";
  EXPECT_TRUE(std::filesystem::exists(bundle / "Contents/Info.plist"));  // the new bundle is in place
  // Proves that the bundle's content was replaced, which the mere existence of Info.plist would
  // not show, and that the restart goes to the installed path rather than to the staged copy or
  // the mount.
  EXPECT_EQ(testing::read_file(bundle / "Contents/MacOS/pastelo-app"), testing::version_program("0.2.0"));
  EXPECT_EQ(app_->restarted_into(), (bundle / "Contents/MacOS/pastelo-app").string());
  EXPECT_FALSE(std::filesystem::exists(mp));  // unmounted
  EXPECT_TRUE(download_leftovers().empty());  // the image and its folder are gone
}

// A mount that never ends is stopped at the step's limit: the task fails, its one slot is
// free again, and the next start runs a new task.
TEST_F(UpdateFlow, StopsAStuckInstallerAndFreesTheSlot) {
  // The limit and the hanging fake must both be in place before start(), which returns after the
  // task has ended. One second keeps the wait short.
  auto s = settings();
  s.install_step_limit = std::chrono::seconds(1);
  use_settings(s);
  programs_.set("PASTELO_FAKE_HDIUTIL_HANG", "attach");
  ASSERT_TRUE(start());
  EXPECT_EQ(progress_events().back(), progress("failed", 0, "Failed to mount DMG"));
  EXPECT_EQ(log_->matching("did not finish within"),
            std::vector<std::string>{"hdiutil attach did not finish within 1 s; stopped"});

  // The healthy start gets the usual limit: on a loaded machine the fake programs alone
  // may take longer than a second.
  ::unsetenv("PASTELO_FAKE_HDIUTIL_HANG");
  // A fresh settings() brings back the usual step limit. The second start has to succeed in full,
  // which it could not do if the first task still held the slot.
  use_settings(settings());
  ASSERT_TRUE(start());
  EXPECT_EQ(progress_events().back(), progress("completed", 100));
}

TEST_F(UpdateFlow, KeepsGoingWhenProgressEventsCannotBeSent) {
  // emit_error_for confines the failure to this one event name. With no event delivered, the
  // outcome has to be read from the restart count and the log.
  app_->emit_error = "bus closed";
  app_->emit_error_for = "update-progress";
  ASSERT_TRUE(start());
  EXPECT_EQ(app_->restarts(), 1);
  auto lines = log_->matching("update-progress");
  // Without this check the comparison below would also hold for two empty lists. The expected list
  // repeats one text as often as lines were found, because the number of events is not fixed.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines, std::vector<std::string>(lines.size(), "Failed to emit update-progress event: bus closed"));
}

TEST_F(UpdateFlow, ReportsEachWholePercentageOnce) {
  // start() publishes 1000 bytes by default, so the three chunks end at 300, 600 and 1000 bytes,
  // which gives 30, 60 and 100 percent. The pause keeps the chunks from arriving as a single read.
  server_.set_fault(image_path(), "chunks=300/300/400,pause=40");
  ASSERT_TRUE(start());
  EXPECT_EQ(progress_events(),
            (std::vector<json>{progress("downloading", 0), progress("downloading", 30), progress("downloading", 60),
                               progress("downloading", 100), progress("installing", 0), progress("completed", 100)}));
}

TEST_F(UpdateFlow, VerifiesAnEmptyImage) {
  // A length of zero leaves no ratio of received to total bytes to compute. The flow still reports
  // 100 once and goes on to install.
  ASSERT_TRUE(start(""));
  EXPECT_EQ(progress_events(), (std::vector<json>{progress("downloading", 0), progress("downloading", 100),
                                                  progress("installing", 0), progress("completed", 100)}));
}

TEST_F(UpdateFlow, AcceptsPrefixedUpperCaseDigests) {
  const std::string image(5000, 'x');
  ASSERT_TRUE(start(image, [&](Manifest& m) {
    // Upper case digits, the SHA256: prefix and the outer spaces are tried together. The cast to
    // unsigned char is needed because toupper is undefined for a negative char.
    std::string hash = m["file_hash_mac"];
    for (auto& ch : hash) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    m["file_hash_mac"] = " SHA256:" + hash + " ";
  }));
  EXPECT_EQ(progress_events().back(), progress("completed", 100));
}

// One row per way a transfer can break. `error_prefix` is matched at the start of the message, so
// that what follows it may vary.
struct TransferFailure {
  // Becomes the suffix of the gtest case name, so it must be unique within the table and free of
  // spaces and punctuation. The other tables here use their names the same way.
  const char* name;
  const char* fault;  // on the image
  const char* error_prefix;
  bool downloading_started;  // "downloading" 0 was sent
  // Only the cases that wait for the time-out have a short one: on a loaded machine a
  // healthy transfer may take longer.
  bool times_out = false;
};

class UpdateFlowTransferFailure : public UpdateFlow, public ::testing::WithParamInterface<TransferFailure> {};

TEST_P(UpdateFlowTransferFailure, FailsOnceWithoutInstalling) {
  const TransferFailure& f = GetParam();
  // The time-out and the fault have to be set before start(), because the task has already ended
  // when start() returns.
  if (f.times_out) use_download_timeout(std::chrono::milliseconds(1500));
  server_.set_fault(image_path(), f.fault);
  // 300000 bytes lie well above the 100000 at which two of the faults strike, so those transfers
  // break about a third of the way in.
  ASSERT_TRUE(start(std::string(300000, 'z')));
  auto events = progress_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](auto& e) { return e["status"] == "failed"; }), 1);
  const json& last = events.back();
  EXPECT_EQ(last["status"], "failed");
  const std::string error = last["error_message"];
  EXPECT_TRUE(error.starts_with(f.error_prefix)) << error;
  // The failure is the last event, so a list longer than one means that at least one "downloading"
  // event came before it.
  EXPECT_EQ(events.size() > 1, f.downloading_started);
  EXPECT_TRUE(download_leftovers().empty());  // no partial file stays
  EXPECT_EQ(log_->matching("Update flow failed"), std::vector<std::string>{"Update flow failed: " + error});
  EXPECT_TRUE(programs_.calls().empty());
  EXPECT_EQ(app_->restarts(), 0);
}

// The rows marked false fail before the body counts as started: a bad status, no answer, or a
// chunked answer, which carries no total length. The two time-outs give different texts: the hang
// fails the request itself, the stall fails the stream after progress has begun.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateFlowTransferFailure,
    ::testing::Values(
        TransferFailure{"NotFound", "status=404", "Update download failed with status 404 Not Found", false},
        TransferFailure{"Chunked", "chunked", "Update download missing content-length", false},
        TransferFailure{"NeverAnswers", "hang", "Failed to download update: Operation timed out", false, true},
        TransferFailure{"ShortBody", "close-after=100000", "Download stream error: transfer closed", true},
        TransferFailure{"StallsMidBody", "stall-after=100000", "Download stream error: Operation timed out", true,
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

// One row per digest the flow must not accept. `edit` changes the manifest once the image is
// published, so it can start from the correct digest.
struct DigestFailure {
  const char* name;
  std::function<void(Manifest&)> edit;
  bool forced;
  const char* error;
  // The default fits a digest that is missing or malformed. The row with a well-formed but
  // different digest passes nullopt, as its failure carries no reason.
  std::optional<std::string> reason = "update_info_incomplete";
};

class UpdateFlowDigestFailure : public UpdateFlow, public ::testing::WithParamInterface<DigestFailure> {};

TEST_P(UpdateFlowDigestFailure, RefusesToInstall) {
  const DigestFailure& f = GetParam();
  // A Chinese reader: these two texts are the task's own Chinese ones.
  app_->system_language = "zh_CN.UTF-8";
  // `force` is set first and the row's edit follows. The lambda may capture by reference because
  // start() calls it before returning.
  ASSERT_TRUE(start(std::string(1000, 'i'), [&](Manifest& m) {
    m["force"] = f.forced;
    f.edit(m);
  }));
  // Both downloading events are expected even where the digest is absent from the manifest: these
  // refusals come after the transfer, not before it.
  expect_failed(f.error, {progress("downloading", 0), progress("downloading", 100)}, f.reason);
  EXPECT_TRUE(download_leftovers().empty());  // no unverified byte stays on disk
}

std::string flip_last_digit(std::string hash) {
  // Gives a digest that differs yet stays well formed, so it gets as far as the comparison: a
  // final 0 becomes 1, any other final digit becomes 0. `hash` must not be empty.
  hash.back() = hash.back() == '0' ? '1' : '0';
  return hash;
}

// Apart from the first row, the digest is unusable as text. "Sha256:" is refused although the all
// upper case prefix is accepted, and dropping the first of 64 digits leaves 63. An absent key,
// null, an empty text and blanks all end in the same error.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateFlowDigestFailure,
    ::testing::Values(
        DigestFailure{"OneDigitDiffers", [](Manifest& m) { m["file_hash_mac"] = flip_last_digit(m["file_hash_mac"]); },
                      false, "安装包校验失败，文件可能已损坏，请重新下载", std::nullopt},
        DigestFailure{"MixedCasePrefix",
                      [](Manifest& m) { m["file_hash_mac"] = "Sha256:" + m["file_hash_mac"].get<std::string>(); },
                      false, "更新信息不完整，请联网重试"},
        DigestFailure{"SixtyThreeDigits",
                      [](Manifest& m) { m["file_hash_mac"] = m["file_hash_mac"].get<std::string>().substr(1); }, false,
                      "更新信息不完整，请联网重试"},
        DigestFailure{"ForcedWithoutDigest", [](Manifest& m) { m.erase("file_hash_mac"); }, true,
                      "更新信息不完整，请联网重试"},
        DigestFailure{"ForcedBlankDigest", [](Manifest& m) { m["file_hash_mac"] = "  "; }, true,
                      "更新信息不完整，请联网重试"},
        DigestFailure{"OptionalWithoutDigest", [](Manifest& m) { m["file_hash_mac"] = nullptr; }, false,
                      "更新信息不完整，请联网重试"},
        DigestFailure{"OptionalEmptyDigest", [](Manifest& m) { m["file_hash_mac"] = ""; }, false,
                      "更新信息不完整，请联网重试"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateFlow, LogsTheDigestMismatchWithBothPrefixes) {
  // Filled inside the edit, because the right digest is known only once start() has published the
  // image.
  std::string expected;
  ASSERT_TRUE(start(std::string(1000, 'i'), [&](Manifest& m) {
    expected = flip_last_digit(m["file_hash_mac"]);
    m["file_hash_mac"] = expected;
  }));
  const std::string actual = testing::sha256_hex_of(std::string(1000, 'i'));
  // The log shows the first 8 digits of either digest. The flip touches the last of the 64, so
  // both prefixes are the same here; the line as a whole is what is checked.
  EXPECT_EQ(log_->matching("SHA256 verification failed"),
            std::vector<std::string>{
                R"(level=ERROR msg="SHA256 verification failed" version="0.2.0" platform="macos" expected_hash=")" +
                expected.substr(0, 8) + R"(" actual_hash=")" + actual.substr(0, 8) + R"(" download_url=")" +
                server_.url(image_path()) + "\""});
}

TEST_F(UpdateFlow, RejectsAMissingDigestWhetherForcedOrNot) {
  // Runs two tasks in one test, forced first. The log collects both, so the expected lines stand
  // in that order and differ in the force field alone.
  for (bool forced : {true, false}) {
    start(std::string(10, 'i'), [&](Manifest& m) {
      m["force"] = forced;
      m.erase("file_hash_mac");
    });
  }
  EXPECT_EQ(
      log_->matching("Missing hash"),
      (std::vector<std::string>{
          R"(level=WARN msg="Missing hash for forced update" version="0.2.0" force=true platform="macos" hash_status=missing action=rejected)",
          R"(level=WARN msg="Missing hash for forced update" version="0.2.0" force=false platform="macos" hash_status=missing action=rejected)"}));
  EXPECT_TRUE(log_->matching("Skipping SHA256 verification").empty());
}

TEST_F(UpdateFlow, FailsWhenTheTemporaryDirectoryIsMissing) {
  ::setenv("TMPDIR", (download_dir_.path() / "gone").c_str(), 1);
  // The start is still answered with success: the download folder is made inside the task, so the
  // failure arrives as an event, with no "downloading" before it.
  ASSERT_TRUE(start());
  expect_failed("Failed to create download file: No such file or directory");
}

TEST_F(UpdateFlow, IgnoresWhatOthersPlantAtThePredictableDownloadPath) {
  // The target lies outside the download folder, so the listing at the end shows the link alone.
  // Writing through the link would change the text "keep me".
  const auto victim = programs_.work_dir() / "victim";
  testing::write_file(victim, "keep me");
  std::filesystem::create_symlink(victim, predictable_path());
  ASSERT_TRUE(start());
  EXPECT_EQ(progress_events().back(), progress("completed", 100));
  EXPECT_EQ(testing::read_file(victim), "keep me");
  EXPECT_EQ(download_leftovers(), std::vector<std::string>{"Pastelo-0.2.0.dmg"});  // only what was planted
}

TEST_F(UpdateFlow, RefusesAnImageLargerThanTheFreeSpaceBeforeWritingIt) {
  // A sparse image announcing more bytes than the download folder has room for.
  struct statvfs fs {};
  ASSERT_EQ(::statvfs(download_dir_.path().c_str(), &fs), 0);
  // Blocks open to ordinary users times the block size, plus 1 GiB so that space freed meanwhile
  // does not make the image fit. With 1000 blocks of 4096 bytes that is 4096000 + 1073741824 =
  // 1077837824. The cast makes the product 64 bits wide.
  const std::uint64_t too_big = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize + (1ull << 30);
  auto m = manifest("0.2.0");
  publish_image(m, "");
  publish(m);
  // Sets the length without writing data. The leading slash is cut off because joining an absolute
  // path would replace the server's root. The digest no longer fits the file, but the refusal
  // comes before any check of it.
  std::filesystem::resize_file(server_.root() / image_path().substr(1), too_big);
  ASSERT_TRUE(call_command(app_, "start-update", start_update_command));
  app_->wait_for_tasks();
  const auto events = progress_events();
  // The failure is the sole event: the announced size is checked before the first "downloading" is
  // sent.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0]["error_message"].get<std::string>().starts_with(
      "Failed to download update: not enough free space (" + std::to_string(too_big) + " bytes needed"))
      << events[0];
  EXPECT_EQ(log_->matching("Not enough free space").size(), 1u);
  EXPECT_TRUE(download_leftovers().empty());
  EXPECT_TRUE(programs_.calls().empty());
}

TEST_F(UpdateFlow, FailsWhenTheDiskIsFull) {
  auto m = manifest("0.2.0");
  publish_image(m, std::string(200000, 'f'));
  publish(m);
  // A cap of 50000 bytes on file size makes the write of the 200000-byte image fail partway. The
  // image is published before the cap applies, or publishing would hit it too. The wait is inside
  // the lambda so that the cap holds until the task ends.
  auto answer = testing::with_file_size_limit(50000, [&] {
    auto started = call_command(app_, "start-update", start_update_command);
    app_->wait_for_tasks();
    return started;
  });
  ASSERT_TRUE(answer);
  auto events = progress_events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.back(), progress("failed", 0, "Failed to write download file: File too large"));
  EXPECT_TRUE(download_leftovers().empty());  // the partial file does not stay
  EXPECT_TRUE(programs_.calls().empty());
}

// `variable` and `value` tell a fake program to fail; `error` is the exact text the page then
// gets.
struct InstallFailure {
  const char* name;
  const char* variable;
  const char* value;
  const char* error;
};

class UpdateFlowInstallFailure : public UpdateFlow, public ::testing::WithParamInterface<InstallFailure> {};

TEST_P(UpdateFlowInstallFailure, SendsTheInstallerErrorAndDoesNotRestart) {
  programs_.set(GetParam().variable, GetParam().value);
  ASSERT_TRUE(start());
  auto events = progress_events();
  ASSERT_GE(events.size(), 2u);
  // The step before the failure must be "installing", which shows that the download and the digest
  // check had passed.
  EXPECT_EQ(events[events.size() - 2], progress("installing", 0));
  EXPECT_EQ(events.back(), progress("failed", 0, GetParam().error));
  EXPECT_EQ(app_->restarts(), 0);
  EXPECT_TRUE(download_leftovers().empty());
}

// The hdiutil variable takes the name of the subcommand to fail, the cp variable a plain 1. A
// failed detach also ends the task without a restart, although the copy came before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateFlowInstallFailure,
    ::testing::Values(InstallFailure{"Mount", "PASTELO_FAKE_HDIUTIL_FAIL", "attach", "Failed to mount DMG"},
                      InstallFailure{"Copy", "PASTELO_FAKE_CP_FAIL", "1", "Failed to copy app bundle to /Applications"},
                      InstallFailure{"Detach", "PASTELO_FAKE_HDIUTIL_FAIL", "detach", "Failed to detach DMG"}),
    [](const auto& info) { return std::string(info.param.name); });

// One row per case in which the command itself answers with an error. `arrange` runs outside the
// class, so it can use the public members of UpdateTest but not the protected helpers of
// UpdateFlow.
struct Refusal {
  const char* name;
  std::function<void(UpdateFlow&)> arrange;
  const char* code;
  const char* message;
  std::optional<std::string> reason = std::nullopt;
};

class StartUpdateRefusal : public UpdateFlow, public ::testing::WithParamInterface<Refusal> {};

TEST_P(StartUpdateRefusal, AnswersWithoutStartingATask) {
  const Refusal& r = GetParam();
  r.arrange(*this);
  app_->system_language = "zh_CN.UTF-8";
  auto answer = call_command(app_, "start-update", start_update_command);
  // No task is expected, but without the wait one started by mistake might send its events after
  // the checks below had passed.
  app_->wait_for_tasks();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, r.code);
  EXPECT_EQ(answer.error().message, r.message);
  EXPECT_EQ(answer.error().reason, r.reason);
  EXPECT_TRUE(answer.error().request_id.starts_with("start-update-"));
  EXPECT_TRUE(progress_events().empty());
  EXPECT_EQ(server_.request_count(image_path()), 0);
}

// Stores what the app remembers of an earlier check, for the rows where the manifest cannot be
// fetched.
void seed_remembered(UpdateFlow& t, const char* version, bool forced) {
  AppConfig c;
  c.last_known_version = version;
  c.last_known_force = forced;
  c.changelog_shown = true;
  t.seed(c);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartUpdateRefusal,
                         ::testing::Values(Refusal{"NoNewerVersion",
                                                   [](UpdateFlow& t) { t.publish(t.manifest("0.1.0")); }, "101003",
                                                   "当前已是最新版本"},
                                           Refusal{"OfflineUsableFallback",
                                                   [](UpdateFlow& t) {
                                                     // 0.2.0 is newer than the running copy, but the
                                                     // remembered data holds no digest or download
                                                     // address to install from, so the answer is
                                                     // "incomplete" rather than "up to date".
                                                     seed_remembered(t, "0.2.0", false);
                                                     t.server_.set_fault("/pastelo/update.json", "status=503");
                                                   },
                                                   "000002", "更新信息不完整，请联网重试", "update_info_incomplete"},
                                           Refusal{"OfflineUnusableFallback",
                                                   [](UpdateFlow& t) {
                                                     // The remembered 0.1.0 is not newer, so being
                                                     // offline gives the same answer as a manifest
                                                     // without news.
                                                     seed_remembered(t, "0.1.0", false);
                                                     t.server_.set_fault("/pastelo/update.json", "status=503");
                                                   },
                                                   "101003", "当前已是最新版本"},
                                           Refusal{"CheckFailed",
                                                   [](UpdateFlow& t) {
                                                     auto m = t.manifest("0.2.0");
                                                     // The address names another host than the test
                                                     // server. The check itself fails on it, so no
                                                     // download is tried.
                                                     m["download_url_mac"] = "https://elsewhere.example/a.dmg";
                                                     t.publish(m);
                                                   },
                                                   "000002", "更新检查失败，请稍后再试"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateFlow, ExplainsAFailedRecheckInItsLine) {
  auto s = settings();
  // "bad" cannot be read as a version, so the check before the start fails. The log line must end
  // with the same detail that the error carries in `err`.
  s.app_version = "bad";
  use_settings(s);
  auto answer = call_command(app_, "start-update", start_update_command);
  ASSERT_FALSE(answer);
  ASSERT_TRUE(answer.error().err);
  EXPECT_EQ(log_->matching("Update check failed before start"),
            std::vector<std::string>{"Update check failed before start: " + *answer.error().err});
}

TEST_F(UpdateFlow, StartsNoSecondTaskWhileOneRuns) {
  use_download_timeout(std::chrono::milliseconds(3000));
  // The first task gets 1000 of 5000 bytes and then waits for the 3-second time-out, which keeps
  // it running while the second command is sent. start() is not used here because it would wait
  // for the first task to end.
  server_.set_fault(image_path(), "stall-after=1000");
  auto m = manifest("0.2.0");
  publish_image(m, std::string(5000, 's'));
  publish(m);

  ASSERT_TRUE(call_command(app_, "start-update", start_update_command));
  // The first task is downloading (or stalled); a second start answers success and starts nothing.
  auto second = call_command(app_, "start-update", start_update_command);
  ASSERT_TRUE(second);
  EXPECT_EQ(json::parse(*second)["data"], json::parse(R"({"success":true})"));
  app_->wait_for_tasks();
  // One request for the image, although both commands answered success: the second did not begin a
  // download of its own.
  EXPECT_EQ(server_.request_count(image_path()), 1);
  auto events = progress_events();
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](auto& e) { return e["status"] == "failed"; }), 1);

  // Once it has failed, the page's retry starts a new task.
  server_.clear_faults();
  ASSERT_TRUE(call_command(app_, "start-update", start_update_command));
  app_->wait_for_tasks();
  EXPECT_EQ(server_.request_count(image_path()), 2);
  EXPECT_EQ(progress_events().back(), progress("completed", 100));
}

}  // namespace
}  // namespace pastelo

namespace pastelo {
namespace {

// The Linux profile end to end: the generic manifest keys, a tar archive of the install tree.
class LinuxUpdateFlow : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    // An English reader: the events carry the task's own English texts as they are.
    app_->system_language = "en_US.UTF-8";
    // Comes after the base set-up, since it builds the installation below install_root() and puts
    // new settings in use.
    install_as("pastelo");
  }
  void TearDown() override {
    // The folder gets its write permission back before the base tear-down runs, because entries
    // cannot be removed from a read-only folder.
    if (!read_only_.empty()) testing::set_read_only(read_only_, false);
    UpdateTest::TearDown();
  }

 public:  // table rows arrange the fixture through these
  // Installs 0.1.0 as ROOT/opt/NAME, the running copy.
  void install_as(const std::string& name) {
    // The name is set first because installed() is computed from it. Calling this again leaves the
    // earlier folder in place.
    installed_name_ = name;
    testing::write_installation(installed(), "0.1.0");
    run_from(installed() / "bin/pastelo-app");
  }
  void run_from(const std::filesystem::path& executable) {
    // Starts from the usual settings, so each call replaces the executable path of the one before.
    // The path need not exist.
    auto s = settings();
    s.platform = "linux";
    s.executable_path = executable.string();
    use_settings(s);
  }
  void make_read_only(const std::filesystem::path& dir) {
    // Remembers one folder, the one TearDown unlocks, so a test can lock one at a time.
    read_only_ = dir;
    testing::set_read_only(dir, true);
  }
  std::filesystem::path installed() const { return install_root() / "opt" / installed_name_; }
  void publish_archive(const std::vector<testing::ArchiveEntry>& entries) {
    auto m = manifest("0.2.0");
    const auto archive = install_root() / "image.tar.gz";
    testing::write_archive(archive, entries);
    // The digest and the served content come from the same bytes, read back from the finished
    // archive. The served name ends in .zip although the content is a tar archive.
    const std::string bytes = testing::read_file(archive);
    server_.put("/pastelo/Pastelo-0.2.0.zip", bytes);
    m["file_hash"] = testing::sha256_hex_of(bytes);
    publish(m);
  }
  std::vector<json> start() {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one. The events returned include those of earlier starts.
    EXPECT_TRUE(call_command(app_, "start-update", start_update_command));
    app_->wait_for_tasks();
    return payloads("update-progress");
  }

  std::string installed_name_;
  // Empty as long as nothing is locked.
  std::filesystem::path read_only_;
};

TEST_F(LinuxUpdateFlow, UnpacksSwapsAndRestartsTheInstalledCopy) {
  publish_archive(testing::install_tree("0.2.0"));
  const auto events = start();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 2], progress("installing", 0));
  EXPECT_EQ(events.back(), progress("completed", 100));
  EXPECT_EQ(testing::read_file(installed() / "bin/pastelo-app"), testing::version_program("0.2.0"));
  EXPECT_EQ(app_->restarted_into(), (installed() / "bin/pastelo-app").string());
  EXPECT_TRUE(leftovers(download_dir_.path()).empty());
}

TEST_F(LinuxUpdateFlow, RefusesACopyThatWasNotInstalledBeforeDownloading) {
  // This path lies in a build folder and not in an installed tree. The command still answers
  // success; the refusal is the task's single event, and the archive is not requested.
  run_from("/src/build/default/src/app/pastelo-app");
  publish_archive(testing::install_tree("0.2.0"));
  EXPECT_EQ(
      start(),
      (std::vector<json>{progress(
          "failed", 0, "Cannot update: this copy of Pastelo was not installed (install it with cmake --install)")}));
  EXPECT_EQ(server_.request_count("/pastelo/Pastelo-0.2.0.zip"), 0);
}

// The page reads why the update stopped in the user's language: the stored one, else the
// system's; the log keeps the task's own text.
TEST_F(LinuxUpdateFlow, SaysTheRefusalInTheUsersLanguage) {
  struct Case {
    // nullopt means no stored choice, so the system's language decides. The last two rows set the
    // two against each other to show that the stored one wins.
    std::optional<std::string> stored;
    const char* system;
    const char* shown;
  };
  const std::string english = "Cannot update: this copy of Pastelo was not installed (install it with cmake --install)";
  const Case cases[] = {
      {std::nullopt, "zh_CN.UTF-8", "无法更新：这份 Pastelo 不是安装的副本（请用 cmake --install 安装）"},
      {std::nullopt, "en_US.UTF-8", english.c_str()},
      {"zh-CN", "en_US.UTF-8", "无法更新：这份 Pastelo 不是安装的副本（请用 cmake --install 安装）"},
      {"en-US", "zh_CN.UTF-8", english.c_str()},
  };
  run_from("/src/build/default/src/app/pastelo-app");
  publish_archive(testing::install_tree("0.2.0"));
  for (const Case& c : cases) {
    AppConfig config;
    config.locale = c.stored;
    seed(config);
    app_->system_language = c.system;
    // Events pile up over the four rounds, so each is checked against the count before it: one
    // more event, and the last one is this round's.
    const std::size_t before = payloads("update-progress").size();
    const auto events = start();
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(events.back(), progress("failed", 0, c.shown)) << c.stored.value_or("none") << " / " << c.system;
    EXPECT_EQ(log_->matching("Update flow failed").back(), "Update flow failed: " + english);
  }
}

// What the swap will need is known before anything is downloaded; a refusal there leaves
// the installation and everything around it as it was.
struct EarlyRefusal {
  const char* name;
  std::function<void(LinuxUpdateFlow&)> arrange;
  std::string error;              // ROOT stands for the folder holding opt/
  bool without_exchange = false;  // the file system refuses RENAME_EXCHANGE (forced)
};

class LinuxUpdateFlowEarlyRefusal : public LinuxUpdateFlow, public ::testing::WithParamInterface<EarlyRefusal> {};

TEST_P(LinuxUpdateFlowEarlyRefusal, ComesBeforeTheDownloadAndTouchesNothing) {
  const EarlyRefusal& r = GetParam();
  r.arrange(*this);
  publish_archive(testing::install_tree("0.2.0"));
  // Taken after arrange, which may add or rename folders itself, so that a difference later on can
  // come only from the update.
  const auto opt_before = leftovers(install_root() / "opt");
  std::vector<json> events;
  // start() is called inside the lambda and waits for the task, so the exchange stays refused
  // until the task has ended.
  if (r.without_exchange)
    ASSERT_TRUE(testing::without_rename_exchange([&] { events = start(); }));
  else
    events = start();
  const std::string error = std::regex_replace(r.error, std::regex("ROOT"), install_root().string());
  EXPECT_EQ(events, (std::vector<json>{progress("failed", 0, error)}));
  EXPECT_EQ(server_.request_count("/pastelo/Pastelo-0.2.0.zip"), 0);
  // SetUp's installation under opt/ is checked even where the row runs a copy from elsewhere.
  EXPECT_EQ(testing::read_file(installed() / "bin/pastelo-app"), testing::version_program("0.1.0"));
  EXPECT_EQ(leftovers(install_root() / "opt"), opt_before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxUpdateFlowEarlyRefusal,
    ::testing::Values(
        // ~/.local/bin/pastelo-app is no installation: ~/.local must not be swapped for the image.
        EarlyRefusal{"ACopyInTheUsersOwnBin",
                     [](LinuxUpdateFlow& t) {
                       const auto local = t.install_root() / "opt/.local";
                       testing::write_program(local / "bin/pastelo-app", testing::version_program("0.1.0"));
                       testing::write_file(local / "share/keyrings/login.keyring", "secret");
                       t.run_from(local / "bin/pastelo-app");
                     },
                     "Cannot update: this copy of Pastelo was not installed (install it with cmake --install)"},
        // Renaming a folder into another needs write access to the folder itself.
        EarlyRefusal{"AReadOnlyInstalledFolder", [](LinuxUpdateFlow& t) { t.make_read_only(t.installed()); },
                     "Cannot update: no permission to write in ROOT/opt/pastelo; install Pastelo in a folder you own "
                     "(for example ~/.local/opt) or update it as the owner of ROOT/opt/pastelo"},
        EarlyRefusal{"AReadOnlyFolderHoldingTheInstallation",
                     [](LinuxUpdateFlow& t) { t.make_read_only(t.installed().parent_path()); },
                     "Cannot update: no permission to write in ROOT/opt; install Pastelo in a folder you own (for "
                     "example ~/.local/opt) or update it as the owner of ROOT/opt"},
        // ".NAME-update-XXXXXX" would exceed the longest name a folder may have.
        EarlyRefusal{"AFolderNameTooLongForTheStagedCopy",
                     [](LinuxUpdateFlow& t) {
                       // Must come before install_as, which changes the name that installed() is
                       // computed from; afterwards the old folder would no longer be found.
                       std::filesystem::remove_all(t.installed());
                       // A folder name may have 255 bytes on common Linux file systems. 245 fits,
                       // but the staged name needs 1 + 245 + 8 + 6 = 260. The longest name that
                       // still works is 240.
                       t.install_as(std::string(245, 'p'));
                     },
                     "Cannot update: the name of the folder ROOT/opt/" + std::string(245, 'p') +
                         " is too long to update it in place; rename it or install Pastelo again under a shorter "
                         "name"},
        // FUSE, NFS, CIFS: no way to swap two folders in one step.
        EarlyRefusal{"AFileSystemWithoutExchange", [](LinuxUpdateFlow&) {},
                     "Cannot update: the file system of ROOT/opt cannot swap two folders in one step; install Pastelo "
                     "on a local disk (for example in ~/.local/opt)",
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinuxUpdateFlow, ReportsAStagedVersionThatDoesNotStartAndKeepsTheInstalledOne) {
  auto entries = testing::install_tree("0.2.0");
  // Relies on the third entry of install_tree being the program. The replacement script exits with
  // 1, which is the status named in the expected message.
  entries[2].content = "#!/bin/sh\nexit 1\n";
  publish_archive(entries);
  const auto events = start();
  EXPECT_EQ(events.back(), progress("failed", 0, "The new version does not start: it ended with status 1"));
  // The new program is tried while still staged, so its failure leaves the 0.1.0 copy in place and
  // no restart is requested.
  EXPECT_EQ(testing::read_file(installed() / "bin/pastelo-app"), testing::version_program("0.1.0"));
  EXPECT_EQ(app_->restarts(), 0);
}

}  // namespace
}  // namespace pastelo
