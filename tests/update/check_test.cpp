// The update check end to end: real TLS server, recording handle, real configuration file.
#include <gtest/gtest.h>

#include "commands/config.hpp"

#include <thread>

#include "command_call.hpp"
#include "commands/config.hpp"
#include "commands/dispatch.hpp"
#include "commands/update.hpp"
#include "config/store.hpp"
#include "pastelo/build_settings.hpp"
#include "shell/event_bus.hpp"
#include "shell/task_runner.hpp"
#include "update/background_check.hpp"
#include "update/check.hpp"
#include "update_test_env.hpp"

namespace pastelo {
namespace {
using testing::call_command;

using testing::PrintTo;

using nlohmann::json;
using testing::FakeAppHandle;
using testing::UpdateTest;

// Serializes the answer and parses it back, so comparisons ignore key order yet still notice
// whether an unset field is left out of the text.
json answer_json(const CheckUpdateData& d) { return json::parse(to_json_text(to_json(d))); }

// Shared fixture for the check tests. Tests that expect success go through check(); those that
// expect an error call check_update directly, since check() would report the error as a failure.
class UpdateCheck : public UpdateTest {
 protected:
  // Runs one check and expects an answer.
  CheckUpdateData check() {
    // EXPECT is used because ASSERT needs a function returning void. The streamed error() is
    // evaluated only when the expectation fails, so it is not read from a successful answer. After
    // a failure the caller continues with a default answer.
    auto answer = check_update(app_);
    EXPECT_TRUE(answer) << answer.error();
    return answer.value_or(CheckUpdateData{});
  }
  // A check whose manifest fetch fails fast.
  void with_short_manifest_timeout() {
    // One second is enough for the local server and keeps the rows that run into the timeout
    // short.
    auto s = settings();
    s.manifest_timeout = std::chrono::milliseconds(1000);
    use_settings(s);
  }
};

TEST(UpdateSettingsDefaults, KeepTheProductTimeouts) {
  auto s = default_update_settings();
  EXPECT_EQ(s.manifest_timeout, std::chrono::seconds(5));
  EXPECT_EQ(s.download_timeout, std::chrono::seconds(300));
  EXPECT_EQ(s.app_version, "0.1.0");
  EXPECT_EQ(s.platform, build::platform);  // the profile this build was configured for
  EXPECT_TRUE(s.release_server_origin.starts_with("https://"));
  EXPECT_EQ(s.release_public_key_pem, build::release_public_key_pem);
}

// Follows one optional update through its four outputs: the answer, the event, the log line and
// the stored configuration. They must agree, so a new field in the answer usually means changing
// several expectations here.
TEST_F(UpdateCheck, OffersANewerVersionAndRemembersTheManifest) {
  auto m = manifest("0.2.0");
  // The manifest key carries a platform suffix, while the answer reports the value as plain
  // file_hash.
  m["file_hash_mac"] = "SHA256:ABC";
  publish(m);

  auto answer = check();
  EXPECT_EQ(answer_json(answer),
            json::parse(R"({"announcement_updated":false,"changelog":["Faster brushes","New colours"],)"
                        R"("download_url":")" +
                        server_.url("/pastelo/Pastelo-0.2.0.dmg") +
                        R"(","file_hash":"SHA256:ABC","force":false,"has_update":true,"version":"0.2.0"})"));
  // The page gets the same data twice, as the command's answer and as this event, so the two must
  // stay identical.
  EXPECT_EQ(payloads("update-checked"), std::vector<json>{answer_json(answer)});
  EXPECT_EQ(
      log_->matching("msg=\"Update config fetched\""),
      std::vector<std::string>{
          R"(level=INFO msg="Update config fetched" version="0.2.0" force=false platform="macos" has_hash=true)"});

  auto c = stored();
  EXPECT_EQ(c.last_known_version, "0.2.0");
  EXPECT_EQ(c.last_known_changelog, (std::vector<std::string>{"Faster brushes", "New colours"}));
  EXPECT_EQ(c.last_known_force, false);
  ASSERT_TRUE(c.last_update_check);
  // The time comes from the clock, so only its form is checked: an explicit zero offset rather
  // than a trailing Z.
  EXPECT_TRUE(c.last_update_check->ends_with("+00:00")) << *c.last_update_check;
}

// One row of the version table: what the server publishes, then whether an update is expected and
// whether the version text should be reported as unparsable.
struct Decision {
  const char* name;
  const char* version;
  bool force;
  bool has_update;
  bool invalid_version;
};

class UpdateCheckDecision : public UpdateCheck, public ::testing::WithParamInterface<Decision> {};

// Force wins over the comparison: 0.0.9 is offered when forced and ignored otherwise. An
// unparsable version is treated as no update unless forced, and is logged in both cases, so
// parsing is attempted even when its result does not decide the answer.
TEST_P(UpdateCheckDecision, ComparesVersionsUnlessForced) {
  const Decision& d = GetParam();
  auto m = manifest(d.version, d.force);
  m["changelog"] = json::array();
  publish(m);
  auto answer = check();
  EXPECT_EQ(answer.has_update, d.has_update);
  EXPECT_EQ(answer.force, d.force);
  if (d.has_update) {
    EXPECT_EQ(answer.version, d.version);
    EXPECT_EQ(answer.changelog, std::vector<std::string>{});  // empty list stays present
    EXPECT_TRUE(answer.download_url);
  } else {
    // The literal can say force false because no row combines a forced manifest with has_update
    // false. Version, change list and URL must be left out, not sent as null.
    EXPECT_EQ(answer_json(answer), json::parse(R"({"announcement_updated":false,"force":false,"has_update":false})"));
  }
  auto warnings = log_->matching("msg=\"Invalid remote update version\"");
  if (d.invalid_version) {
    ASSERT_EQ(warnings.size(), 1u);
    // Compares up to the opening quote of the error, leaving the parser's own wording free to
    // change.
    EXPECT_TRUE(warnings[0].starts_with(std::string(R"(level=WARN msg="Invalid remote update version" version=")") +
                                        d.version + R"(" error=")"))
        << warnings[0];
  } else {
    EXPECT_TRUE(warnings.empty());
  }
  EXPECT_EQ(stored().last_known_version, d.version);  // the text as written, parsable or not
}

// Names become part of the test names, so they must be unique and use only letters, digits and
// underscores. NewerBuild expects 0.1.0+1 to rank above 0.1.0, although Semantic Versioning
// ignores build metadata in precedence; a comparison that follows that rule strictly would fail
// this row.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateCheckDecision,
                         ::testing::Values(Decision{"Newer", "0.2.0", false, true, false},
                                           Decision{"Equal", "0.1.0", false, false, false},
                                           Decision{"Lower", "0.0.9", false, false, false},
                                           Decision{"ForcedEqual", "0.1.0", true, true, false},
                                           Decision{"ForcedLower", "0.0.9", true, true, false},
                                           Decision{"NewerBuild", "0.1.0+1", false, true, false},
                                           Decision{"PreRelease", "0.1.0-beta.1", false, false, false},
                                           Decision{"LeadingV", "v1.2.0", false, false, true},
                                           Decision{"LeadingBlank", " 1.2.0", false, false, true},
                                           Decision{"ForcedUnparsable", "v1.2.0", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateCheck, AppliesTheDownloadUrlRule) {
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {"  " + server_.url("/pastelo/a.dmg") + "\n", true},
      {"HTTPS://" + server_.origin().substr(8) + "/pastelo/a.dmg", false},
      {"https://other.example/pastelo/a.dmg", false},
      {server_.origin(), false},
  };
  for (auto& c : cases) {
    auto m = manifest("0.2.0");
    m["download_url_mac"] = c.url;
    publish(m);
    // The handle is shared by all cases and the allowed one has already emitted an event, so a
    // refusal is recognised by the count not growing: 1 before, 1 after.
    const auto events_before = app_->events_named("update-checked").size();
    auto answer = check_update(app_);
    if (c.allowed) {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(answer->download_url, c.url);  // as written, blanks kept
    } else {
      ASSERT_FALSE(answer) << c.url;
      EXPECT_EQ(answer.error().text, "Update download URL is not allowed");
      EXPECT_EQ(app_->events_named("update-checked").size(), events_before);
      EXPECT_EQ(stored().last_known_version, "0.2.0");  // remembered before the refusal
    }
  }
}

// One way for the manifest fetch to fail, as a server fault, a bad document or both, with the
// start of the error text it must produce.
struct FetchFailure {
  const char* name;
  const char* fault;                    // on /pastelo/update.json
  std::optional<std::string> manifest;  // published text; none: the default valid one
  const char* error_prefix;
};

// A valid manifest of exactly 2 MiB: one very long change-list line.
std::string two_mebibyte_manifest() {
  // The filler length is 2097152 minus the lengths of head and tail, so the total stays exact if
  // either is edited. The DeclaredTooLarge row quotes this number in its expected error. The
  // document is valid JSON, which leaves size as the one reason to refuse it.
  const std::string head = R"({"version":"0.2.0","force":false,"download_url":"","download_url_mac":"","changelog":[")";
  const std::string tail = R"("]})";
  return head + std::string((2u << 20) - head.size() - tail.size(), 'x') + tail;
}

class UpdateCheckFetchFailure : public UpdateCheck, public ::testing::WithParamInterface<FetchFailure> {};

// A fetch failure is not an error of the check: with nothing remembered, it still answers "no
// update", emits one event and logs one warning. The cause is visible in the log alone.
TEST_P(UpdateCheckFetchFailure, FallsBackWithTheFetchError) {
  const FetchFailure& f = GetParam();
  with_short_manifest_timeout();
  if (f.manifest)
    publish_text(*f.manifest);
  else
    publish(manifest("0.2.0"));
  server_.set_fault("/pastelo/update.json", f.fault);

  auto answer = check();
  EXPECT_EQ(answer_json(answer), json::parse(R"({"announcement_updated":false,"force":false,"has_update":false})"));
  EXPECT_EQ(payloads("update-checked").size(), 1u);
  auto lines = log_->matching("msg=\"Update fetch failed without usable fallback\"");
  ASSERT_EQ(lines.size(), 1u);
  // Rows whose prefix ends with an escaped quote pin the whole error text, because that quote
  // closes the log field. The other rows leave room for library wording after the prefix.
  const std::string head =
      std::string(R"(level=WARN msg="Update fetch failed without usable fallback" error=")") + f.error_prefix;
  EXPECT_TRUE(lines[0].starts_with(head)) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(R"(" fallback_version="" last_update_check="")")) << lines[0];
  EXPECT_FALSE(stored().last_known_version);  // a failed fetch writes nothing
}

// The wording shows how far the request got. "Failed to fetch" covers failures before the body is
// read, "Failed to parse" those while reading or decoding it. A timeout can therefore give either:
// NeverAnswers stops in the first stage, SlowBody in the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCheckFetchFailure,
    ::testing::Values(
        FetchFailure{"NotFound", "status=404", std::nullopt, "Update server returned status 404 Not Found\""},
        FetchFailure{"ServerError", "status=500", std::nullopt,
                     "Update server returned status 500 Internal Server Error\""},
        FetchFailure{"NeverAnswers", "hang", std::nullopt, "Failed to fetch update.json: Operation timed out"},
        FetchFailure{"SlowBody", "chunk=16,pause=150", std::nullopt,
                     "Failed to parse update.json: Operation timed out"},
        FetchFailure{"ShortBody", "close-after=20", std::nullopt, "Failed to parse update.json: transfer closed"},
        FetchFailure{"MalformedJson", "", "{\"version\": ", "Failed to parse update.json: [json.exception.parse_error"},
        FetchFailure{
            "DuplicateKey", "",
            R"({"version":"0.2.0","force":false,"force":true,"changelog":[],"download_url":"","download_url_mac":""})",
            "Failed to parse update.json: duplicate field `force`"},
        // A manifest is a few kilobytes: a larger answer is refused by its length, or when
        // its body passes the limit, without reading the rest.
        FetchFailure{"DeclaredTooLarge", "", two_mebibyte_manifest(),
                     "Failed to fetch update.json: manifest too large (2097152 bytes, limit 1048576)"},
        FetchFailure{"ChunkedTooLarge", "chunked", two_mebibyte_manifest(),
                     "Failed to parse update.json: body larger than 1048576 bytes"},
        FetchFailure{"WrongType", "",
                     R"({"version":"0.2.0","force":"yes","changelog":[],"download_url":"","download_url_mac":""})",
                     "Failed to parse update.json: invalid type: string, expected a boolean for key `force`"}),
    [](const auto& info) { return std::string(info.param.name); });

// The system bundle replaces the test's own authority, so the TLS handshake fails and no HTTP
// request reaches the server, hence the count of 0. The check treats this like other fetch
// failures and still answers.
TEST_F(UpdateCheck, FallsBackWhenTheCertificateIsNotTrusted) {
  publish(manifest("0.2.0"));
  auto s = settings();
  s.http.ca_file = "/etc/ssl/certs/ca-certificates.crt";
  use_settings(s);
  auto answer = check();
  EXPECT_FALSE(answer.has_update);
  auto lines = log_->matching("error=\"Failed to fetch update.json: SSL certificate problem");
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(server_.request_count("/pastelo/update.json"), 0);
}

// One remembered state and whether it can stand in for a manifest that could not be fetched.
struct Fallback {
  const char* name;
  std::optional<std::string> last_known_version;
  std::optional<bool> last_known_force;
  bool usable;
};

class UpdateCheckFallback : public UpdateCheck, public ::testing::WithParamInterface<Fallback> {};

// The remembered version goes through the same rule as a fetched one: a newer version or a
// remembered force makes it usable. The seeded file must come out unchanged, since a failed fetch
// has learned nothing worth storing.
TEST_P(UpdateCheckFallback, AnswersFromTheRememberedUpdate) {
  const Fallback& f = GetParam();
  AppConfig seeded;
  seeded.last_known_version = f.last_known_version;
  seeded.last_known_force = f.last_known_force;
  if (f.last_known_version) {
    seeded.last_known_changelog = std::vector<std::string>{"Remembered"};
    seeded.last_update_check = "2024-05-01T10:00:00+00:00";
    // The notes are marked as shown, so a row that remembers the running version 0.1.0 has none
    // due, and this flag has no reason to change in the file compared below.
    seeded.changelog_shown = true;
  }
  seed(seeded);
  const std::string file_before = testing::read_file(config_dir_.path() / "config.json");
  server_.set_fault("/pastelo/update.json", "status=404");

  auto answer = check();
  const std::string version = f.last_known_version.value_or("");
  const std::string checked = f.last_known_version ? "2024-05-01T10:00:00+00:00" : "";
  const std::string error = "Update server returned status 404 Not Found";
  if (f.usable) {
    // No download URL is set in the expected answer, because the configuration does not remember
    // one. For ForcedWithoutVersion, version and change list stay unset too, leaving has_update
    // and force as the only news.
    CheckUpdateData expected;
    expected.has_update = true;
    expected.force = f.last_known_force.value_or(false);
    expected.version = f.last_known_version;
    expected.changelog = seeded.last_known_changelog;
    EXPECT_EQ(answer, expected);
    EXPECT_EQ(
        log_->matching("msg=\"Update fetch failed, using local fallback\""),
        std::vector<std::string>{R"(level=WARN msg="Update fetch failed, using local fallback" error=")" + error +
                                 R"(" fallback_version=")" + version + R"(" last_update_check=")" + checked + "\""});
    EXPECT_EQ(log_->matching("msg=\"Offline fallback activated\""),
              std::vector<std::string>{R"(level=INFO msg="Offline fallback activated" fallback_version=")" + version +
                                       "\" last_known_force=" + (expected.force ? "true" : "false")});
  } else {
    EXPECT_EQ(answer, CheckUpdateData{});
    EXPECT_EQ(
        log_->matching("msg=\"Update fetch failed without usable fallback\""),
        std::vector<std::string>{R"(level=WARN msg="Update fetch failed without usable fallback" error=")" + error +
                                 R"(" fallback_version=")" + version + R"(" last_update_check=")" + checked + "\""});
  }
  EXPECT_EQ(payloads("update-checked"), std::vector<json>{answer_json(answer)});
  // Compares the raw text rather than parsed fields, so even a refreshed last_update_check or a
  // plain rewrite in another layout would show up.
  EXPECT_EQ(testing::read_file(config_dir_.path() / "config.json"), file_before);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateCheckFallback,
                         ::testing::Values(Fallback{"NewerRemembered", "0.2.0", std::nullopt, true},
                                           Fallback{"ForcedEqualRemembered", "0.1.0", true, true},
                                           Fallback{"ForcedWithoutVersion", std::nullopt, true, true},
                                           Fallback{"EqualNotForced", "0.1.0", false, false},
                                           Fallback{"UnparsableNotForced", "v0.2.0", std::nullopt, false},
                                           Fallback{"NothingRemembered", std::nullopt, std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An incoming announcement replaces the stored one when any part differs, including the link
// alone. A manifest without one leaves the stored text in place instead of clearing it.
TEST_F(UpdateCheck, SyncsTheAnnouncement) {
  const AnnouncementConfig base{"Hello", "Details", "Read more", server_.url("/news")};
  AnnouncementConfig other_link = base;
  other_link.link_url = server_.url("/other");
  struct Case {
    const char* name;
    std::optional<AnnouncementConfig> stored;
    std::optional<AnnouncementConfig> incoming;
    bool replaced;
  } cases[] = {
      {"new", std::nullopt, base, true},
      {"same", base, base, false},
      {"link only", base, other_link, true},
      {"empty text sent as is", base, AnnouncementConfig{"", std::nullopt, std::nullopt, std::nullopt}, true},
      {"none in manifest", base, std::nullopt, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppConfig seeded;
    seeded.announcement = c.stored;
    seed(seeded);
    // This version is not newer than the running one, which shows that announcements are synced
    // even when no update is offered.
    auto m = manifest("0.1.0");
    if (c.incoming) {
      // An absent link is sent as an explicit null, while absent detail and link_text are left out
      // of the object. Both forms must be read as unset.
      m["announcement"] = {{"text", c.incoming->text},
                           {"link_url", c.incoming->link_url ? json(*c.incoming->link_url) : json()}};
      if (c.incoming->detail) m["announcement"]["detail"] = *c.incoming->detail;
      if (c.incoming->link_text) m["announcement"]["link_text"] = *c.incoming->link_text;
    }
    publish(m);
    // Events pile up on the shared handle across the cases, so each case checks the growth since
    // this point: one for a replacement, none otherwise.
    const auto before = payloads("announcement-changed").size();
    auto answer = check();
    EXPECT_EQ(answer.announcement_updated, c.replaced);
    auto events = payloads("announcement-changed");
    ASSERT_EQ(events.size(), before + (c.replaced ? 1 : 0));
    EXPECT_EQ(stored().announcement, c.replaced ? c.incoming : c.stored);
    if (c.replaced) {
      const auto& a = *c.incoming;
      // Unset optional parts must be missing from the event, even the link that arrived as null.
      // An empty text is still sent.
      json expected = {{"announcement", json::object()}};
      if (a.detail) expected["announcement"]["detail"] = *a.detail;
      if (a.link_text) expected["announcement"]["link_text"] = *a.link_text;
      if (a.link_url) expected["announcement"]["link_url"] = *a.link_url;
      expected["announcement"]["text"] = a.text;
      EXPECT_EQ(events.back(), expected);
    }
  }
}

// The flag says that the announcement changed, not that the page was told. It therefore survives a
// failed emission, which is just logged.
TEST_F(UpdateCheck, KeepsTheAnnouncementFlagWhenItsEventCannotBeSent) {
  app_->emit_error = "bus closed";
  // Narrows the failure to one event name, so that the other events of the same check still go
  // out.
  app_->emit_error_for = "announcement-changed";
  auto m = manifest("0.1.0");
  m["announcement"] = {{"text", "Hi"}};
  publish(m);
  EXPECT_TRUE(check().announcement_updated);
  EXPECT_EQ(log_->matching("Failed to emit announcement-changed event"),
            std::vector<std::string>{"Failed to emit announcement-changed event: bus closed"});
}

// With 1.2.0 dismissed, an optional 1.3.0 clears the dismissal so that the user can be asked
// again. The same version keeps it, and so does a forced 1.3.0.
TEST_F(UpdateCheck, ClearsADismissedVersionOnlyForAnotherOptionalVersion) {
  struct Case {
    const char* version;
    bool force;
    std::optional<std::string> dismissed_after;
  } cases[] = {{"1.3.0", false, std::nullopt}, {"1.2.0", false, "1.2.0"}, {"1.3.0", true, "1.2.0"}};
  for (auto& c : cases) {
    AppConfig seeded;
    seeded.dismissed_version = "1.2.0";
    seed(seeded);
    publish(manifest(c.version, c.force));
    check();
    EXPECT_EQ(stored().dismissed_version, c.dismissed_after) << c.version << (c.force ? " forced" : "");
  }
}

// Emission comes after the decision, so a page that cannot be reached costs the event and an error
// line, not the answer returned to the caller.
TEST_F(UpdateCheck, ReportsAFailedUpdateCheckedEmissionButStillAnswers) {
  app_->emit_error = "no page";
  publish(manifest("0.2.0"));
  auto answer = check_update(app_);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->has_update);
  EXPECT_EQ(log_->matching("Failed to emit update-checked"),
            std::vector<std::string>{R"(level=ERROR msg="Failed to emit update-checked event" error="no page")"});
}

// Covers the notes shown after an update has been installed. They are due when the remembered
// version is the running one and changelog_shown is not true; emitting them sets the flag, which
// is what keeps later checks quiet.
class PostUpdateNotes : public UpdateCheck {
 protected:
  // Seeds the state left behind by an earlier offer. Passing nullopt for shown means the flag was
  // never stored, which is distinct from a stored false.
  void seed_installed(std::optional<bool> shown, std::string version = "0.1.0") {
    AppConfig seeded;
    seeded.last_known_version = version;
    seeded.last_known_changelog = std::vector<std::string>{"Faster brushes"};
    seeded.changelog_shown = shown;
    seed(seeded);
    publish(manifest(version));  // the server still names the installed version
  }
};

TEST_F(PostUpdateNotes, AreEmittedOnceForTheInstalledVersion) {
  for (std::optional<bool> shown : {std::optional<bool>(), std::optional<bool>(false)}) {
    // A new handle starts each round with no recorded events, while the log is kept. That is why
    // the payload list expects one entry per round, but the log check after the loop expects two
    // lines in total.
    app_ = std::make_shared<FakeAppHandle>(settings());
    seed_installed(shown);
    check();
    // The second check finds the flag set by the first and must not emit the notes again.
    check();
    EXPECT_EQ(payloads("post-update-changelog"),
              std::vector<json>{json::parse(R"({"announcement_updated":false,"changelog":["Faster brushes"],)"
                                            R"("force":false,"has_update":false,"version":"0.1.0"})")});
    EXPECT_EQ(stored().changelog_shown, true);
  }
  EXPECT_EQ(log_->matching("Post-update changelog emitted"),
            std::vector<std::string>(
                2, R"(level=INFO msg="Post-update changelog emitted" version="0.1.0" changelog_shown=true)"));
}

TEST_F(PostUpdateNotes, ClosedNotesAreNeverDueAgainUntilAnotherVersionIsOffered) {
  seed_installed(std::nullopt);
  check();
  ASSERT_EQ(payloads("post-update-changelog").size(), 1u);
  SaveConfigRequest close;
  close.clear_post_update_changelog = true;
  ASSERT_TRUE(call_command(app_, "save-config", save_config_command, close).has_value());  // the page closed the notes
  check();  // stores the running version again
  check();
  EXPECT_EQ(payloads("post-update-changelog").size(), 1u);

  publish(manifest("0.2.0"));  // a new offer: its notes are due once it runs
  check();
  EXPECT_EQ(stored().last_known_version, "0.2.0");
  EXPECT_EQ(stored().changelog_shown, std::nullopt);
}

// The match with the running version includes build metadata: 0.1.0+1 is not 0.1.0. A remembered
// version that cannot be parsed simply has no notes due. One check after the loop is enough, as
// all cases share the handle.
TEST_F(PostUpdateNotes, AreNotDueWhenShownOrForAnotherVersion) {
  struct Case {
    std::optional<bool> shown;
    const char* version;
  } cases[] = {{true, "0.1.0"}, {std::nullopt, "0.1.0+1"}, {std::nullopt, "0.2.0"}, {std::nullopt, "garbage"}};
  for (auto& c : cases) {
    seed_installed(c.shown, c.version);
    check();
  }
  EXPECT_TRUE(payloads("post-update-changelog").empty());
}

// The flag may be stored only once the event has gone out. Setting it regardless of the result
// would lose the notes for good, whereas left unset it makes them due at the next check.
TEST_F(PostUpdateNotes, StayDueWhenTheirEventCannotBeSent) {
  seed_installed(std::nullopt);
  app_->emit_error = "bus closed";
  app_->emit_error_for = "post-update-changelog";
  check();
  EXPECT_EQ(log_->matching("post-update-changelog"),
            std::vector<std::string>{R"(level=ERROR msg="Failed to emit post-update-changelog" error="bus closed")"});
  EXPECT_EQ(stored().changelog_shown, std::nullopt);
  EXPECT_EQ(app_->events_named("update-checked").size(), 1u);  // the check went on
}

// Finding the notes due and claiming them has to be one indivisible step; otherwise two of the
// four threads could both see the flag unset and emit twice. Each check still sends its own
// update-checked event.
TEST_F(PostUpdateNotes, AreEmittedOnceByOverlappingChecks) {
  seed_installed(std::nullopt);
  std::vector<std::thread> checks;
  for (int i = 0; i < 4; ++i) checks.emplace_back([this] { check(); });
  for (auto& t : checks) t.join();
  EXPECT_EQ(payloads("post-update-changelog").size(), 1u);
  EXPECT_EQ(payloads("update-checked").size(), 4u);
}

// A handle whose events go through the real event bus, so a page can subscribe late.
class BusAppHandle : public FakeAppHandle {
 public:
  using FakeAppHandle::FakeAppHandle;
  // The callback uses m and delivered, which are declared after the bus and so constructed later.
  // It must not run before the handle is fully built. The lock is needed because events may be
  // emitted from several threads.
  EventBus bus{[this](std::uint64_t id, std::string_view event, const std::string& payload) -> Status {
    std::lock_guard lock(m);
    delivered.push_back({id, std::string(event), payload});
    return {};
  }};
  struct Delivery {
    std::uint64_t listener;
    std::string event;
    std::string payload;
  };
  std::mutex m;
  std::vector<Delivery> delivered;

 protected:
  // Sends events to the bus without calling the base class, so tests with this handle look at
  // delivered instead of the recorded events.
  Status emit_impl(std::string_view event, std::string payload) override { return bus.emit(event, std::move(payload)); }
};

// An event without a listener counts as sent, so the flag is set although no page has seen the
// notes. The bus has to keep the event and hand it to the first subscriber, or the notes would be
// lost at start-up.
TEST_F(PostUpdateNotes, ReachAPageThatSubscribesAfterTheFirstCheck) {
  auto app = std::make_shared<BusAppHandle>(settings());
  seed_installed(std::nullopt);
  ASSERT_TRUE(check_update(app));  // the start-up check: no page listens yet
  EXPECT_EQ(stored().changelog_shown, true);
  EXPECT_TRUE(app->delivered.empty());

  auto page = app->bus.listen("post-update-changelog");
  // Read straight after listen returns, so a kept event must be delivered during that call and not
  // later.
  ASSERT_EQ(app->delivered.size(), 1u);
  EXPECT_EQ(app->delivered[0].listener, page);
  EXPECT_EQ(json::parse(app->delivered[0].payload)["version"], "0.1.0");

  app->bus.clear();  // the page reloads and subscribes again: nothing is delivered twice
  app->bus.listen("post-update-changelog");
  ASSERT_TRUE(check_update(app));
  EXPECT_EQ(app->delivered.size(), 1u);
}

// Checks and the save command both read, change and write the same file. If a check wrote back a
// copy read before a save, it would undo that save, so each change has to be applied to the
// current content under a common lock.
TEST_F(UpdateCheck, LosesNoChangeOfOverlappingChecksAndConfigCommands) {
  publish(manifest("0.2.0"));
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i)
    workers.emplace_back([this] {
      for (int n = 0; n < 5; ++n) check();
    });
  std::atomic<int> saved{0};
  workers.emplace_back([&] {
    for (int n = 0; n < 30; ++n) {
      auto r = modify_config([&](AppConfig& c) -> Result<ConfigChange> {
        c.save_path = "/paths/" + std::to_string(n);
        c.dismissed_version = "0.2.0";
        return ConfigChange::save;
      });
      saved += r.has_value();
    }
  });
  for (auto& t : workers) t.join();
  EXPECT_EQ(saved.load(), 30);
  auto c = stored();
  // One thread saves n from 0 to 29 in order, so any other final path means that a check restored
  // an older value.
  EXPECT_EQ(c.save_path, "/paths/29");
  EXPECT_EQ(c.dismissed_version, "0.2.0");  // same version as offered: never cleared
  EXPECT_EQ(c.last_known_version, "0.2.0");
}

TEST_F(UpdateCheck, EndsBeforeTheFetchWhenTheConfigurationIsUnreadable) {
  publish(manifest("0.2.0"));
  // A directory in place of the file makes reading fail, unlike a missing file. The configuration
  // is read before the network is used, so the check ends with the read error, no request and no
  // event.
  std::filesystem::create_directories(config_dir_.path() / "config.json");  // read, never moved aside
  auto answer = check_update(app_);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ConfigError::read) << answer.error();
  EXPECT_EQ(server_.request_count("/pastelo/update.json"), 0);
  EXPECT_TRUE(app_->events().empty());
}

// Runs spawned tasks only when asked, to show what runs on the caller's thread.
class QueuedSpawnHandle : public FakeAppHandle {
 public:
  using FakeAppHandle::FakeAppHandle;
  std::vector<std::function<void()>> queued;

 protected:
  // Keeps the task instead of running it, which lets a test look at the state between scheduling
  // and execution.
  void spawn_impl(std::function<void()> task) override { queued.push_back(std::move(task)); }
};

TEST_F(UpdateCheck, BackgroundCheckRunsAsOneSpawnedTask) {
  publish(manifest("0.2.0"));
  auto app = std::make_shared<QueuedSpawnHandle>(settings());
  start_background_update_check(app);
  EXPECT_EQ(server_.request_count("/pastelo/update.json"), 0);  // nothing ran on the caller's thread
  ASSERT_EQ(app->queued.size(), 1u);
  // Runs the task on the test's thread, so its event and log lines can be checked without waiting.
  app->queued[0]();
  EXPECT_EQ(app->events_named("update-checked").size(), 1u);
  EXPECT_TRUE(log_->matching("Background update check failed").empty());
}

// A running version that cannot be parsed is a real error, whereas a bad version from the server
// leads to a warning and an answer. Nobody receives the result of a background check, so the log
// is where its error has to appear.
TEST_F(UpdateCheck, BackgroundCheckLogsItsError) {
  auto s = settings();
  s.app_version = "not-a-version";
  use_settings(s);
  start_background_update_check(app_);
  // The log and events are written by the spawned task, so they may be read only after it has
  // finished.
  app_->wait_for_tasks();
  auto lines = log_->matching("Background update check failed");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("Background update check failed: Invalid current version: ")) << lines[0];
  EXPECT_TRUE(app_->events().empty());
}

// The command adds the envelope around the check's answer: data must equal the event payload, and
// a successful envelope has no err key at all.
TEST_F(UpdateCheck, CommandAnswersTheCheckInAnEnvelope) {
  publish(manifest("0.2.0"));
  auto answer = call_command(app_, "check-update", check_update_command);
  ASSERT_TRUE(answer);
  auto envelope = json::parse(*answer);
  EXPECT_EQ(envelope["code"], "000001");
  EXPECT_EQ(envelope["message"], "操作成功");
  EXPECT_TRUE(envelope["requestId"].get<std::string>().starts_with("check-update-"));
  EXPECT_EQ(envelope["data"], payloads("update-checked").at(0));
  EXPECT_FALSE(envelope.contains("err"));
}

// The message is the general text for the user, while err carries the technical cause. The same
// cause is logged, so the log line is built here from err itself.
TEST_F(UpdateCheck, CommandAnswersAFailedCheckWithCode000002) {
  auto s = settings();
  s.app_version = "x";
  use_settings(s);
  auto answer = call_command(app_, "check-update", check_update_command);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, "000002");
  EXPECT_EQ(answer.error().message, "更新检查失败，请稍后再试");
  ASSERT_TRUE(answer.error().err);
  EXPECT_TRUE(answer.error().err->starts_with("Invalid current version: "));
  EXPECT_TRUE(answer.error().request_id.starts_with("check-update-"));
  EXPECT_EQ(log_->matching("Update check failed: "),
            std::vector<std::string>{"Update check failed: " + *answer.error().err});
}

}  // namespace
}  // namespace pastelo

namespace pastelo {
namespace {

// The real run-time's scheduling: commands on a pool of four, long tasks on threads of their own.
class RunnerAppHandle : public FakeAppHandle {
 public:
  using FakeAppHandle::FakeAppHandle;
  // Waits before the members and the base class are destroyed, so no running task is left using
  // them.
  ~RunnerAppHandle() override { runner.wait_idle(); }
  // Four threads are fewer than the eight checks sent below. If checks occupied this pool, a later
  // command would have to wait for them, and the order test would notice.
  TaskRunner runner{4};

 protected:
  void spawn_impl(std::function<void()> task) override { runner.run_quick(std::move(task)); }
  void spawn_long_impl(std::function<void()> task) override { runner.run_long(std::move(task)); }
};

// Records the order in which calls are answered.
class OrderResponder : public Responder {
 public:
  // The list and its mutex are shared by all responders of a test, because answers arrive on
  // different threads.
  OrderResponder(std::string name, std::shared_ptr<std::vector<std::string>> order, std::shared_ptr<std::mutex> m)
      : name_(std::move(name)), order_(std::move(order)), mutex_(std::move(m)) {}
  // Success and both kinds of rejection are recorded alike, since the test is about when a call is
  // answered, not about its outcome.
  void resolve(std::string) override { record(); }
  void reject_json(std::string) override { record(); }
  void reject_text(std::string) override { record(); }

 private:
  void record() {
    std::lock_guard lock(*mutex_);
    order_->push_back(name_);
  }
  std::string name_;
  std::shared_ptr<std::vector<std::string>> order_;
  std::shared_ptr<std::mutex> mutex_;
};

// The delay keeps the first fetch open long enough for the other seven threads to join it. Sharing
// covers the request alone: every caller gets its own answer and emits its own event, giving 1
// request and 8 events.
TEST_F(UpdateCheck, OverlappingChecksShareOneFetch) {
  publish(manifest("0.2.0"));
  server_.set_fault("/pastelo/update.json", "delay=800");
  std::vector<std::thread> checks;
  std::atomic<int> offered{0};
  for (int i = 0; i < 8; ++i)
    checks.emplace_back([&] {
      // Counts into an atomic because eight threads report at once; the total is compared after
      // they are joined.
      if (auto answer = check_update(app_); answer && answer->has_update) ++offered;
    });
  for (auto& t : checks) t.join();
  EXPECT_EQ(offered.load(), 8);
  EXPECT_EQ(server_.request_count("/pastelo/update.json"), 1);
  EXPECT_EQ(payloads("update-checked").size(), 8u);
}

TEST_F(UpdateCheck, NoCommandWaitsBehindHangingChecksAndADownload) {
  auto s = settings();
  // Short limits let the hanging requests end by themselves, so that wait_idle below can return.
  s.manifest_timeout = std::chrono::seconds(3);
  s.download_timeout = std::chrono::seconds(4);
  auto app = std::make_shared<RunnerAppHandle>(s);
  auto order = std::make_shared<std::vector<std::string>>();
  auto mutex = std::make_shared<std::mutex>();
  auto send = [&](const char* command, const std::string& name) {
    ASSERT_TRUE(
        dispatch_command(app, command, R"({"request":{}})", std::make_shared<OrderResponder>(name, order, mutex)));
  };

  auto m = manifest("0.2.0");
  publish_image(m, std::string(1000, 'i'));
  publish(m);
  server_.set_fault(image_path(), "hang");
  send("start_update", "start");  // its download hangs
  // Polls for at most 200 times 20 ms, about 4 seconds, until the download has begun. The manifest
  // fault may be set only after that; earlier, it could catch the check that start_update makes
  // itself, and no download would start.
  for (int i = 0; i < 200 && server_.request_count(image_path()) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(server_.request_count(image_path()), 1);

  server_.set_fault("/pastelo/update.json", "hang");
  for (int i = 0; i < 8; ++i) send("check_update", "check");
  send("get_settings", "settings");
  app->runner.wait_idle();

  // The settings came back before any of the eight checks, which waited on one fetch.
  ASSERT_EQ(order->size(), 10u);
  // Ten answers are expected: one start, eight checks and one settings. The settings command was
  // sent last but must overtake the checks, which stay open until the manifest timeout.
  EXPECT_EQ((*order)[0], "start");  // answered as soon as its task started
  EXPECT_EQ((*order)[1], "settings");
  EXPECT_EQ(std::count(order->begin(), order->end(), "check"), 8);
  EXPECT_EQ(server_.request_count("/pastelo/update.json"), 2);  // start's own check, then one for all eight
}

}  // namespace
}  // namespace pastelo
