/*
 * Follows a link from the check on its text to the program that opens it. `is_allowed_url` is
 * tested alone, then behind the `open_external_link` command with a recording opener, and last
 * with the real process opener starting a small script. The link tests build their addresses from
 * the program's own origin list, so a changed host needs no edit here. The closing test shows that
 * announcements are mapped without any link check, which leaves that check to the moment of
 * opening.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "command_fixture.hpp"
#include "commands/handlers.hpp"
#include "commands/links.hpp"
#include "fixtures/command_call.hpp"
#include "shell/process_url_opener.hpp"
#include "update/announcement.hpp"

using namespace pastelo;
using namespace pastelo::testing;

namespace {

std::string product_page() { return std::string(allowed_link_origins()[2]); }

}  // namespace

// An origin matches when the address ends right after it or goes on with a slash. Path, query and
// fragment are free after that slash.
TEST(AllowedUrl, AcceptsEachOriginAloneOrFollowedBySlash) {
  for (std::string_view origin : allowed_link_origins()) {
    const std::string o(origin);
    EXPECT_TRUE(is_allowed_url(o)) << o;
    EXPECT_TRUE(is_allowed_url(o + "/")) << o;
    EXPECT_TRUE(is_allowed_url(o + "/news?id=3#top")) << o;
  }
}

// The comparison is by exact text, so even harmless variants fail: the default port `:443`, an
// upper-case scheme or host, and a query placed directly after the host. Control characters are
// refused even behind an accepted origin and slash.
TEST(AllowedUrl, RefusesLookAlikesAndBypasses) {
  const std::string P = product_page();
  const std::string host = P.substr(std::string_view("https://").size());
  std::string upper_host = host;
  // The host has to start with a letter. Otherwise `toupper` changes nothing, the address equals
  // an allowed one and the test fails.
  upper_host[0] = static_cast<char>(std::toupper(upper_host[0]));
  // The NUL is appended as a single `char`, because inside a string literal it would end the text
  // and leave the allowed address `P/`.
  const std::string refused[] = {
      "",
      "https:/",
      "http://" + host,
      "HTTPS://" + host,
      "Https://" + host + "/",
      "https://" + upper_host,
      P + ":443/",
      P + "?x=1",
      P + "#top",
      P + ".example/",
      P + ".evil/",
      P + "evil.com/",
      P + "@evil",
      P + "@evil/",
      P + "%2F@evil",
      P + "\\evil",
      P + "\\@evil/",
      P + "\n",
      P + "\n/",
      P + "/\n",
      P + "/path\r\nhttps://evil/",
      P + "/\t@evil",
      std::string(P + "/") + '\0' + "evil",
      P + "/\x7f",
      P + "/\x1b[31m",
      " " + P,
      "https://evil/" + P,
      "https://evil?" + P,
      "https://user@" + host + "/",
      "mailto:someone@" + host,
      "file:///etc/passwd",
      "javascript:alert(1)",
      "//" + host + "/",
  };
  for (const auto& url : refused) EXPECT_FALSE(is_allowed_url(url)) << url;
}

TEST(AllowedUrl, ComparesAgainstTheGivenOriginsOnly) {
  const std::string_view origins[] = {"https://a.test", "https://b.test:8443"};
  EXPECT_TRUE(is_allowed_url("https://b.test:8443/x", origins));
  EXPECT_FALSE(is_allowed_url("https://b.test/x", origins));
  EXPECT_FALSE(is_allowed_url("https://c.test/", origins));
  EXPECT_FALSE(is_allowed_url(product_page(), {}));
}

class OpenExternalLink : public CommandTest {};

TEST_F(OpenExternalLink, OpensTheTrimmedAllowedLink) {
  // In this raw string `\n` is two characters, a JSON escape that turns into a line break only
  // when the request is parsed. Trimming must therefore happen after parsing and before the link
  // is checked, as a line break in the address would be refused.
  Call c = request("open_external_link", R"({"url":"  )" + product_page() + R"(/news?id=3#top \n"})");
  EXPECT_EQ(with_stable_id(c, c.only()),
            R"({"code":"000001","data":{"opened":true},"message":"已打开链接","requestId":"open-external-link-ID"})");
  EXPECT_NE(c.only().thread, std::this_thread::get_id());
  ASSERT_EQ(fake().opener.opened.size(), 1u);
  EXPECT_EQ(fake().opener.opened[0], product_page() + "/news?id=3#top");
}

TEST_F(OpenExternalLink, BlankAndRefusedLinksAreNotOpened) {
  // The doubled backslashes send JSON escapes for a tab and the ideographic space U+3000, so blank
  // covers more than ASCII white space. Blank links get 101002, unlike the 101003 of refused ones.
  for (std::string_view blank : {"", "   ", "\\t\\u3000"}) {
    Call c = request("open_external_link", R"({"url":")" + std::string(blank) + R"("})");
    EXPECT_EQ(with_stable_id(c, c.only()),
              R"({"code":"101002","message":"链接为空，无法打开","requestId":"open-external-link-ID"})");
  }
  for (const std::string& url : {product_page() + "@evil", std::string("mailto:a@b.c"), std::string("file:///etc"),
                                 "http://" + product_page().substr(8)}) {
    Call c = request("open_external_link", R"({"url":")" + url + R"("})");
    EXPECT_EQ(with_stable_id(c, c.only()),
              R"({"code":"101003","message":"该链接不受支持，已阻止打开","requestId":"open-external-link-ID"})")
        << url;
  }
  EXPECT_TRUE(fake().opener.opened.empty());
}

// The opener's own error text goes into `err`, while the message shown to the user stays the same
// for any cause.
TEST_F(OpenExternalLink, OpenerThatCannotStartIsInternalErrorWithCause) {
  fake().opener.fail_with = "Failed to start xdg-open: No such file or directory";
  Call c = request("open_external_link", R"({"url":")" + product_page() + R"("})");
  EXPECT_EQ(c.only().kind, AnswerKind::reject_json);
  EXPECT_EQ(
      with_stable_id(c, c.only()),
      R"({"code":"000002","err":"Failed to start xdg-open: No such file or directory","message":"打开链接失败，请稍后再试","requestId":"open-external-link-ID"})");
}

// The real process opener with a stand-in program that records its arguments.
class OpenExternalLinkProcess : public CommandTest {
 protected:
  std::string write_recording_opener() {
    const auto script = root_ / "fake-opener";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before it is made executable and started. It records the argument count first, then one
    // argument per line. It writes to `args.tmp` and renames that to `args`, so the waiting test
    // cannot see a half-written record.
    std::ofstream(script) << "#!/bin/sh\n"
                             "printf '%s\\n' \"$#\" \"$@\" > \""
                          << (root_ / "args.tmp").string()
                          << "\"\n"
                             "mv \""
                          << (root_ / "args.tmp").string() << "\" \"" << (root_ / "args").string() << "\"\n";
    chmod(script.c_str(), 0755);
    return script.string();
  }
  // Waits at most 1000 times 10 ms, about ten seconds. If the record never appears the result is
  // an empty string, so the comparison fails instead of the test hanging.
  std::string wait_for_recorded_args() {
    // The opener is detached; wait (generously) until the stand-in has written its record.
    for (int i = 0; i < 1000 && !std::filesystem::exists(root_ / "args"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(root_ / "args");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(OpenExternalLinkProcess, PassesTheUrlAsTheOnlyArgumentWithoutAShell) {
  ProcessUrlOpener opener(write_recording_opener());
  // Contains a space, quotes, `$(...)` and backquotes, which a shell would split or run. They come
  // after the origin's slash, so the link check lets them through to the opener.
  const std::string url = product_page() + "/a b;$(touch x)'\"`id`";
  app_->real_opener = &opener;
  // Calls the handler with a ready-made request and skips JSON, so the double quote in the address
  // needs no escaping.
  auto answer = call_command(app_, "open-external-link", open_external_link_command, OpenExternalLinkRequest{url});
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  // The leading 1 is the argument count. A split at the space would give a higher number.
  EXPECT_EQ(wait_for_recorded_args(), "1\n" + url + "\n");
}

// A program that cannot be started must be reported back to the caller, even though a started
// opener runs detached.
TEST_F(OpenExternalLinkProcess, MissingOpenerProgramAnswersTheCause) {
  ProcessUrlOpener opener((root_ / "no-such-opener").string());
  app_->real_opener = &opener;
  auto answer =
      call_command(app_, "open-external-link", open_external_link_command, OpenExternalLinkRequest{product_page()});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().code, "000002");
  EXPECT_EQ(answer.error().message, "打开链接失败，请稍后再试");
  ASSERT_TRUE(answer.error().err.has_value());
  EXPECT_NE(answer.error().err->find("No such file or directory"), std::string::npos) << *answer.error().err;
}

// Only a blank text hides an announcement; the other fields have no say in it.
TEST(MapAnnouncement, HidesBlankTextAndPassesEverythingElseUnchanged) {
  EXPECT_EQ(map_announcement(std::nullopt), std::nullopt);
  EXPECT_EQ(map_announcement(AnnouncementConfig{"   ", "d", "t", "u"}), std::nullopt);
  EXPECT_EQ(map_announcement(AnnouncementConfig{"", std::nullopt, std::nullopt, std::nullopt}), std::nullopt);

  // The blank test does not trim what is shown: ` Hi ` keeps its spaces. An empty detail stays as
  // an empty string, whereas an absent field loses its key, as the last case shows.
  auto shown = map_announcement(AnnouncementConfig{" Hi ", "", "Go", "javascript:alert(1)"});
  ASSERT_TRUE(shown.has_value());
  // The `j` delimiter is needed because the text contains `)"`, which would end a plain raw string
  // early.
  EXPECT_EQ(to_json_text(to_json(*shown)),
            R"j({"detail":"","link_text":"Go","link_url":"javascript:alert(1)","text":" Hi "})j");

  auto without_url = map_announcement(AnnouncementConfig{"Note", std::nullopt, "Go", std::nullopt});
  ASSERT_TRUE(without_url.has_value());
  EXPECT_EQ(to_json_text(to_json(*without_url)), R"({"link_text":"Go","text":"Note"})");
}
