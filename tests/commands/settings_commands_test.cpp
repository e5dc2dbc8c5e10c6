/*
 * Runs the settings commands against a real configuration file and a fake folder picker.
 * `get_settings` and `update_save_path` load the file on a worker, and the latter also saves it.
 * `select_folder` has the picker opened on the main thread while its worker waits, then turns the
 * chosen URI into a path and answers without storing it. Two tests swap in a picker that answers
 * only when told to, which makes that wait visible. The URI conversion is tested separately at the
 * end.
 */
#include <gtest/gtest.h>

#include <future>

#include "command_fixture.hpp"
#include "commands/file_uri.hpp"
#include "config/store.hpp"

using namespace pastelo;
using namespace pastelo::testing;

namespace {

class SettingsCommands : public CommandTest {
 protected:
  // The answer of an async command comes from a worker: neither the caller nor the main loop.
  void expect_from_worker(const Call& c) {
    // On failure this leaves only the helper, not the calling test. It guards the index in the
    // next lines.
    ASSERT_EQ(c.answers.size(), 1u);
    EXPECT_NE(c.answers[0].thread, std::this_thread::get_id());
    EXPECT_NE(c.answers[0].thread, fake().main_thread_id());
  }
};

}  // namespace

// No configuration has been written, so the save path falls back to the downloads folder.
TEST_F(SettingsCommands, GetSettingsAnswersFromAWorkerWithVersionAndSavePath) {
  Call c = request("get_settings", "{}");
  expect_from_worker(c);
  EXPECT_EQ(with_stable_id(c, c.only()),
            R"({"code":"000001","data":{"save_path":")" + downloads() +
                R"(","version":"v0.1.0"},"message":"操作成功","requestId":"get-settings-ID"})");
}

TEST_F(SettingsCommands, GetSettingsPassesTheAnnouncementOnUnchanged) {
  // The `version` in the file is a decoy: the answer must carry the program's own version. The
  // link address is on no allowed list yet comes back as stored, since links are checked only when
  // opened.
  write_config(R"({"config_version":1,"last_style":"crayon","save_path":"/p","version":"9.9.9",
    "announcement":{"text":" Hi ","detail":"","link_text":"Go","link_url":"http://elsewhere"}})");
  Call c = request("get_settings", "{}");
  EXPECT_EQ(
      with_stable_id(c, c.only()),
      R"({"code":"000001","data":{"announcement":{"detail":"","link_text":"Go","link_url":"http://elsewhere",)"
      R"("text":" Hi "},"save_path":"/p","version":"v0.1.0"},"message":"操作成功","requestId":"get-settings-ID"})");
}

// A text made only of white space, U+3000 included, removes the whole `announcement` key from the
// answer instead of sending an empty one.
TEST_F(SettingsCommands, GetSettingsLeavesOutBlankAnnouncementAndMissingPath) {
  write_config(R"({"config_version":1,"last_style":"crayon","save_path":"/p","announcement":{"text":" \t\u3000"}})");
  Call c = request("get_settings", "{}");
  EXPECT_EQ(
      with_stable_id(c, c.only()),
      R"({"code":"000001","data":{"save_path":"/p","version":"v0.1.0"},"message":"操作成功","requestId":"get-settings-ID"})");
}

// The cause in the middle of `err` depends on the system, so only the beginning and end of the
// answer are compared. The final check makes sure that a failed load did not replace the file with
// defaults.
TEST_F(SettingsCommands, GetSettingsLoadFailureIsInternalError) {
  make_config_unreadable();
  Call c = request("get_settings", "{}");
  const std::string stable = with_stable_id(c, c.only());
  EXPECT_EQ(c.only().kind, AnswerKind::reject_json);
  EXPECT_TRUE(stable.starts_with(R"({"code":"000002","err":"Failed to read config file: )")) << stable;
  EXPECT_TRUE(stable.ends_with(R"(","message":"内部错误，请重试","requestId":"get-settings-ID"})")) << stable;
  EXPECT_TRUE(config_is_unreadable());
}

// Only the ends are trimmed, so the space inside the path stays. The folder does not exist, which
// shows that storing a path does not require it to.
TEST_F(SettingsCommands, UpdateSavePathStoresTheTrimmedPath) {
  Call c = request("update_save_path", R"({"save_path":"  /no/such/dir yet \u3000"})");
  expect_from_worker(c);
  EXPECT_EQ(
      with_stable_id(c, c.only()),
      R"({"code":"000001","data":{"save_path":"/no/such/dir yet"},"message":"保存路径已更新","requestId":"update-save-path-ID"})");
  EXPECT_EQ(load_config().value().save_path, "/no/such/dir yet");
}

TEST_F(SettingsCommands, UpdateSavePathRefusesBlankWithoutTouchingTheFile) {
  // Loads once before taking the snapshot, so the comparison starts from the state that a load
  // leaves behind.
  request("load_config_command", "{}");
  const std::string before = read_config();
  for (std::string_view blank : {R"("")", R"("   ")", R"("\t\n\u2003")"}) {
    Call c = request("update_save_path", R"({"save_path":)" + std::string(blank) + "}");
    EXPECT_EQ(c.only().kind, AnswerKind::reject_json);
    EXPECT_EQ(with_stable_id(c, c.only()),
              R"({"code":"101002","message":"请先选择保存路径","requestId":"update-save-path-ID"})");
  }
  EXPECT_EQ(read_config(), before);
}

TEST_F(SettingsCommands, UpdateSavePathReportsLoadAndSaveFailures) {
  make_config_unreadable();
  Call load_failed = request("update_save_path", R"({"save_path":"/x"})");
  EXPECT_NE(load_failed.only().body.find(R"({"code":"000002","err":"Failed to read config file: )"), std::string::npos);
  EXPECT_NE(load_failed.only().body.find(R"("message":"内部错误，请重试")"), std::string::npos);
  EXPECT_TRUE(config_is_unreadable());
  // Clears what blocks the configuration path, so that the second half can load normally and fail
  // only when saving.
  std::filesystem::remove(config_file());

  write_config(R"({"config_version":1,"last_style":"crayon","save_path":"/old"})");
  // A directory in the place of the temporary file makes creating that file fail. Because the new
  // content goes there first, the old configuration must remain intact.
  std::filesystem::create_directory(config_dir_ / "config.tmp");
  Call save_failed = request("update_save_path", R"({"save_path":"/x"})");
  EXPECT_NE(save_failed.only().body.find(R"({"code":"000002","err":"Failed to create temp config file: )"),
            std::string::npos)
      << save_failed.only().body;
  EXPECT_EQ(read_config(), R"({"config_version":1,"last_style":"crayon","save_path":"/old"})");
}

// Percent escapes are decoded to bytes and read as UTF-8: `%20` becomes a space and the three
// bytes `%E7%94%BB` become one character. The picker runs on the main thread, yet the answer comes
// from the worker.
TEST_F(SettingsCommands, SelectFolderOpensThePickerOnTheMainThreadAndAnswersThePath) {
  fake().picker.answer = "file:///home/u/My%20Pictures/%E7%94%BB";
  Call c = request("select_folder", "{}");
  expect_from_worker(c);
  EXPECT_EQ(
      with_stable_id(c, c.only()),
      R"({"code":"000001","data":{"selected_path":"/home/u/My Pictures/画"},"message":"已选择保存位置","requestId":"select-folder-ID"})");
  ASSERT_EQ(fake().picker.calls.size(), 1u);
  EXPECT_EQ(fake().picker.calls[0].title, "选择保存位置");
  EXPECT_EQ(fake().picker.calls[0].parent_window, "main");
  EXPECT_EQ(fake().picker.called_on, fake().main_thread_id());
}

// Cancelling is no error: the answer has the success code and message, and the empty `data` is the
// only sign that nothing was chosen.
TEST_F(SettingsCommands, SelectFolderWithoutWindowHasNoParentAndCancelAnswersEmptyData) {
  fake().window_exists = false;
  fake().picker.answer = std::nullopt;
  Call c = request("select_folder", "{}");
  EXPECT_EQ(with_stable_id(c, c.only()),
            R"({"code":"000001","data":{},"message":"已选择保存位置","requestId":"select-folder-ID"})");
  ASSERT_EQ(fake().picker.calls.size(), 1u);
  EXPECT_EQ(fake().picker.calls[0].parent_window, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(config_file())) << "select_folder stores nothing";
}

TEST_F(SettingsCommands, SelectFolderRefusesANonLocalLocation) {
  fake().picker.answer = "https://example.com/folder";
  Call c = request("select_folder", "{}");
  EXPECT_EQ(
      with_stable_id(c, c.only()),
      R"({"code":"000002","err":"Selected location is not a file URI: https://example.com/folder","message":"内部错误，请重试","requestId":"select-folder-ID"})");
}

// `%FF` decodes to a byte that is never valid UTF-8. It is replaced by U+FFFD, the bytes EF BF BD,
// so that the answer stays valid JSON text.
TEST_F(SettingsCommands, SelectFolderReplacesInvalidUtf8InThePath) {
  fake().picker.answer = "file:///tmp/a%FFb";
  Call c = request("select_folder", "{}");
  // The literal is split before `b` because that letter is a hex digit and would otherwise be read
  // as part of the escape `\xBD`.
  EXPECT_NE(c.only().body.find("\"data\":{\"selected_path\":\"/tmp/a\xEF\xBF\xBD"
                               "b\"}"),
            std::string::npos)
      << c.only().body;
}

namespace {

// A picker that keeps its callback until the test answers or drops it.
class DeferredPicker : public FolderPicker {
 public:
  // A promise can be fulfilled only once, so each picker serves a single `pick_folder`; a second
  // call would throw.
  std::promise<void> opened;
  std::function<void(std::optional<std::string>)> done;
  void pick_folder(const FolderPickerOptions&, std::function<void(std::optional<std::string>)> d) override {
    // Stored before `opened` is signalled, so a test woken by the signal finds the callback in
    // place.
    done = std::move(d);
    opened.set_value();
  }
};

// Replaces only the picker and keeps the rest of the fake app. The tests create their own instance
// and do not use the fixture's `app_`.
class AppWithDeferredPicker : public FakeAppHandle {
 public:
  DeferredPicker deferred;

 protected:
  FolderPicker& folder_picker_impl() override { return deferred; }
};

}  // namespace

TEST_F(SettingsCommands, SelectFolderWaitsWithoutBlockingTheMainThread) {
  auto app = std::make_shared<AppWithDeferredPicker>();
  auto responder = std::make_shared<RecordingResponder>();
  auto opened = app->deferred.opened.get_future();
  ASSERT_TRUE(dispatch_command(app, "select_folder", R"({"request":{}})", responder));
  // From here on the picker is open and the worker has no result yet.
  opened.wait();

  // While the worker waits for the user, the main loop still runs other work.
  std::promise<void> ran;
  // If the open picker held up the main loop, this task would never run and the test would hang at
  // the wait. Waiting also keeps `ran` alive until the task has used it.
  app->run_on_main([&] { ran.set_value(); });
  ran.get_future().wait();
  EXPECT_TRUE(responder->answers().empty());

  // The result is delivered on the main thread. Only then can the worker finish, so waiting for
  // tasks any earlier would never end.
  app->run_on_main([&] { app->deferred.done("file:///chosen"); });
  app->wait_for_tasks();
  ASSERT_EQ(responder->answers().size(), 1u);
  EXPECT_NE(responder->answers()[0].body.find(R"("data":{"selected_path":"/chosen"})"), std::string::npos);
}

TEST_F(SettingsCommands, SelectFolderCountsAPickerThatGoesAwayAsCancelled) {
  auto app = std::make_shared<AppWithDeferredPicker>();
  auto responder = std::make_shared<RecordingResponder>();
  auto opened = app->deferred.opened.get_future();
  ASSERT_TRUE(dispatch_command(app, "select_folder", R"({"request":{}})", responder));
  opened.wait();
  // Destroys the callback without calling it, as when a dialog disappears. That alone must release
  // the waiting worker, or `wait_for_tasks` would hang.
  app->run_on_main([&] { app->deferred.done = nullptr; });
  app->wait_for_tasks();
  ASSERT_EQ(responder->answers().size(), 1u);
  EXPECT_NE(responder->answers()[0].body.find(R"("data":{},"message":"已选择保存位置")"), std::string::npos);
}

// Scheme and `localhost` ignore case. `%2F` becomes a real slash, while a `%` without two hex
// digits stays as it is, so `100%` survives. Query and fragment are cut off, a trailing slash is
// kept, and a URI without a path means the root.
TEST(FileUri, ConvertsLocalFileUrisToPaths) {
  struct Case {
    std::string_view uri;
    std::string_view path;
  };
  const Case cases[] = {
      {"file:///home/u/Pictures", "/home/u/Pictures"},
      {"file://localhost/tmp/x", "/tmp/x"},
      {"FILE://LocalHost/tmp/x", "/tmp/x"},
      {"file:/tmp/no-authority", "/tmp/no-authority"},
      {"file:///tmp/a%20b%2Fc", "/tmp/a b/c"},
      {"file:///tmp/100%", "/tmp/100%"},
      {"file:///tmp/%zz", "/tmp/%zz"},
      {"file:///tmp/dir/", "/tmp/dir/"},
      {"file:///tmp/a?query#frag", "/tmp/a"},
      {"file:///", "/"},
      {"file://", "/"},
  };
  for (const auto& c : cases) {
    auto path = file_uri_to_path(c.uri);
    ASSERT_TRUE(path.has_value()) << c.uri << ": " << path.error();
    EXPECT_EQ(*path, c.path) << c.uri;
  }
}

// A host other than `localhost` is refused, as is a path that is not absolute. `%00` is refused
// because a NUL would end the path early in C calls, turning `/tmp/a%00b` into `/tmp/a`. The
// errors quote the URI as given, still encoded.
TEST(FileUri, RefusesWhatIsNoLocalPath) {
  struct Case {
    std::string_view uri;
    std::string_view error;
  };
  const Case cases[] = {
      {"/tmp/plain/path", "Selected location is not a file URI: /tmp/plain/path"},
      {"smb://server/share", "Selected location is not a file URI: smb://server/share"},
      {"file://server/share", "Selected location is not on this computer (host \"server\"): file://server/share"},
      {"file:relative/dir", "Selected location has no absolute path: file:relative/dir"},
      {"file:///tmp/a%00b", "Selected location contains a NUL byte: file:///tmp/a%00b"},
  };
  for (const auto& c : cases) {
    auto path = file_uri_to_path(c.uri);
    ASSERT_FALSE(path.has_value()) << c.uri;
    EXPECT_EQ(path.error().text, c.error);
  }
}
