// The small pure rules of the update subsystem, as tables.
#include <gtest/gtest.h>

#include <cerrno>

#include "support/http_status.hpp"
#include "update/digest.hpp"
#include "update/download.hpp"
#include "update/download_url.hpp"
#include "update/install.hpp"
#include "update/progress.hpp"
#include "update_test_env.hpp"

namespace pastelo {
namespace {

using testing::TempDir;

// 599 has no standard phrase, so its text is the bare number, with no trailing blank.
TEST(HttpStatus, WritesNumberAndStandardReasonPhrase) {
  EXPECT_EQ(http::status_text(404), "404 Not Found");
  EXPECT_EQ(http::status_text(500), "500 Internal Server Error");
  EXPECT_EQ(http::status_text(503), "503 Service Unavailable");
  EXPECT_EQ(http::status_text(599), "599");
}

TEST(DownloadUrlRule, AcceptsOnlyHttpsUnderTheOriginWithSlash) {
  const std::string origin = "https://releases.example";
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://releases.example/pastelo/a.dmg", true},
      {" \t\u3000https://releases.example/a.dmg\n", true},  // Unicode blanks around it
      {"HTTPS://releases.example/a.dmg", false},
      {"https://releases.example", false},  // bare origin, no "/"
      {"https://releases.example.evil/a.dmg", false},
      {"https://other.example/a.dmg", false},
      {"http://releases.example/a.dmg", false},
      {"", false},
  };
  for (auto& c : cases) EXPECT_EQ(is_allowed_download_url(c.url, origin), c.allowed) << c.url;
}

// The query stays in the name, since only the part after the last "/" counts. An empty segment,
// "." and ".." would name a folder rather than a file in it, so they give the fallback name.
TEST(FileNameFromUrl, TakesTheLastSegmentOrTheFallbackName) {
  struct Case {
    const char* url;
    const char* name;
  } cases[] = {
      {"https://r/pastelo/app-1.2.0.dmg", "app-1.2.0.dmg"},
      {"https://r/pastelo/app-1.2.0.dmg?sig=x", "app-1.2.0.dmg?sig=x"},
      {"https://r/updates/", "pastelo-update"},
      {"https://r/updates/.", "pastelo-update"},
      {"https://r/updates/..", "pastelo-update"},
      {"no-slash.dmg", "no-slash.dmg"},
  };
  for (auto& c : cases) EXPECT_EQ(file_name_from_url(c.url), c.name) << c.url;
}

// The prefix may be "sha256:" or "SHA256:" but not a mixture. Blanks around the digits are
// dropped, and exactly 64 hex digits must remain, which come back in lower case.
TEST(NormalizeExpectedHash, AcceptsPrefixesAndCaseRefusesAnythingElse) {
  const std::string lower(64, 'a');
  const std::string upper(64, 'A');
  struct Case {
    std::string text;
    std::optional<std::string> normalized;
  } cases[] = {
      {lower, lower},
      {"SHA256:" + upper, lower},
      {"sha256: " + lower + " ", lower},
      {"Sha256:" + lower, std::nullopt},
      {lower.substr(1), std::nullopt},
      {lower + "a", std::nullopt},
      {std::string(63, 'a') + "g", std::nullopt},
      {"sha256:", std::nullopt},
      {"", std::nullopt},
  };
  for (auto& c : cases) {
    auto got = normalize_expected_hash(c.text);
    if (c.normalized) {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, *c.normalized);
    } else {
      ASSERT_FALSE(got) << c.text;
      // Every refused form gives the same message, so the caller need not tell them apart.
      EXPECT_EQ(got.error().text, "更新信息不完整，请联网重试");
    }
  }
}

// SHA-256 works on blocks of 64 bytes. The first two contents fit in one block with their padding;
// the million bytes fill 15625 blocks exactly, so the padding needs a block of its own.
TEST(ComputeSha256Hex, MatchesKnownDigestsAcrossBlockBoundaries) {
  TempDir dir;
  struct Case {
    std::string content;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (auto& c : cases) {
    auto file = dir.path() / "f";
    testing::write_file(file, c.content);
    auto got = compute_sha256_hex(file.string());
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, c.digest);
  }
  auto missing = compute_sha256_hex((dir.path() / "missing").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "Failed to open downloaded file for hash verification: No such file or directory");
  // The system's error number travels beside the text, so callers can test for ENOENT without
  // parsing the message.
  EXPECT_EQ(missing.error().error_number, ENOENT);
}

// Percentages are rounded down and sent when they change. With a total of 1000, chunks of 1, 1, 8
// and 990 reach 0, 0, 1 and 100 percent, so just 1 and 100 go out. A total of 0 gives no
// percentage until finish sends 100.
TEST(DownloadProgress, SendsEachNewWholePercentageAndOneHundredOnce) {
  struct Case {
    std::uint64_t total;
    std::vector<std::uint64_t> chunks;
    std::vector<std::int64_t> sent;  // after the 0 sent at file creation
  } cases[] = {
      {1000, {300, 300, 400}, {30, 60, 100}},
      {1000, {1, 1, 8, 990}, {1, 100}},
      {1000, {500}, {50, 100}},  // body ended early: 100 from finish
      {3, {1, 1, 1}, {33, 66, 100}},
      {0, {}, {100}},
      {10, {20}, {100}},  // more than announced is capped
  };
  for (auto& c : cases) {
    DownloadProgress p(c.total);
    std::vector<std::int64_t> sent;
    for (auto n : c.chunks)
      if (auto pct = p.add(n)) sent.push_back(*pct);
    // Gives a value only if add has not already sent 100, which keeps the last one from going out
    // twice.
    if (auto pct = p.finish()) sent.push_back(*pct);
    EXPECT_EQ(sent, c.sent) << "total " << c.total;
  }
}

// Only the last extension counts, and a name that is nothing but ".app" has none. The byte \xff is
// not valid UTF-8 and must be handled without a match.
TEST(HasAppExtension, ComparesTheExtensionWithoutCase) {
  struct Case {
    const char* name;
    bool bundle;
  } cases[] = {{"Tool.app", true},     {"Tool.APP", true},      {"Tool.App", true}, {".app", false},
               {"app", false},         {"Tool.app.zip", false}, {"a.b.app", true},  {"Tool.", false},
               {"Read Me.txt", false}, {"Tool.\xff", false}};
  for (auto& c : cases) EXPECT_EQ(has_app_extension(c.name), c.bundle) << c.name;
}

}  // namespace
}  // namespace pastelo
