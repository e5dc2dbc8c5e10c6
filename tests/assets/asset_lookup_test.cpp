/*
 * Checks how a request path is turned into an embedded file, first over a small map built in
 * memory and then over the files packed into the program. A path that matches no file is answered
 * with the entry page instead of an error, so the table cases compare both the key that was chosen
 * and the decompressed bytes behind it. Content types are tested apart, from a path and its bytes
 * alone.
 */
#include "assets/asset_lookup.hpp"

#include <gtest/gtest.h>

#include <string>

#include "file_map_fixture.hpp"

namespace pastelo::assets {
namespace {

// Built on the first call and kept until the program ends, so the table cases share one compressed
// map. The .DS_Store entry gives its length of 8, because a plain C string would stop at its first
// zero byte.
const testing::FileMapFixture& site() {
  static const testing::FileMapFixture fixture({
      {"/index.html", "<!doctype html><title>entry</title>"},
      {"/fonts/material-symbols.css", ".icon{}"},
      {"/assets/app.js", "console.log(1)"},
      {"/a b.txt", "spaced"},
      {"/about.html", "<p>about</p>"},
      {"/docs/index.html", "<p>docs</p>"},
      {"/%41.txt", "literal percent"},
      {"/.DS_Store", std::string("\0\0\0\1Bud1", 8)},
  });
  return fixture;
}

struct LookupCase {
  std::string request;
  std::string key;
};

class AssetLookupRules : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookupRules, ResolvesInsideTheMapOnly) {
  const auto& c = GetParam();
  auto asset = lookup_asset(site().map(), c.request);
  ASSERT_TRUE(asset) << asset.error();
  EXPECT_EQ(asset->key, c.key);
  const auto* file = find_file(site().map(), c.key);
  ASSERT_NE(file, nullptr);
  // The expected bytes come from the entry stored under the expected key, so a right key with
  // another file's content still fails.
  EXPECT_EQ(asset->bytes, *decompress(*file));
}

// "/about" finds "/about.html" and "/docs" finds "/docs/index.html". "/%41.txt" decodes to
// "/A.txt", which the map lacks, so the entry page answers. "/%252e%252e/x" becomes "/%2e%2e/x"
// and stays that way.
INSTANTIATE_TEST_SUITE_P(
    Table, AssetLookupRules,
    ::testing::Values(
        LookupCase{"", "/index.html"}, LookupCase{"/", "/index.html"}, LookupCase{"/index.html", "/index.html"},
        LookupCase{"/fonts/material-symbols.css/", "/fonts/material-symbols.css"}, LookupCase{"/a%20b.txt", "/a b.txt"},
        LookupCase{"/assets/missing.js", "/index.html"}, LookupCase{"/about", "/about.html"},
        LookupCase{"/docs", "/docs/index.html"}, LookupCase{"/docs/", "/docs/index.html"},
        LookupCase{"/.DS_Store", "/.DS_Store"},
        // Escapes are decoded once: "%2541" names the file "%41.txt", never "A".
        LookupCase{"/%2541.txt", "/%41.txt"}, LookupCase{"/%41.txt", "/index.html"},
        LookupCase{"/../index.html", "/index.html"}, LookupCase{"/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
        LookupCase{"/assets/app.js%00.png", "/index.html"}, LookupCase{"/%252e%252e/x", "/index.html"},
        LookupCase{"/%zz", "/index.html"}, LookupCase{"/%", "/index.html"},
        LookupCase{"//assets/app.js", "/index.html"}, LookupCase{"/" + std::string(100000, 'a'), "/index.html"}));

TEST(AssetLookup, FailsOnlyWhenTheEntryPageIsMissing) {
  const testing::FileMapFixture no_entry(std::map<std::string, std::string>{{"/style.css", "body{}"}});
  // A file with its own match is served even without an entry page; the fallback is what needs
  // one.
  EXPECT_TRUE(lookup_asset(no_entry.map(), "/style.css"));
  auto missing = lookup_asset(no_entry.map(), "/nothing");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text.find("not found"), std::string::npos);
}

TEST(AssetLookup, RefusesCorruptCompressedBytes) {
  const unsigned char garbage[] = {0x1b, 0xff, 0xff, 0xff};
  // The path "/" does find this entry. The failure comes from its four bytes, which do not decode
  // to the claimed size of 10.
  const EmbeddedFile files[] = {{"/index.html", garbage, 10, ""}};
  EXPECT_FALSE(lookup_asset(files, "/"));
}

struct TypeCase {
  std::string path;
  std::string data;
  std::string type;
};

TEST(AssetContentType, FollowsDataAndExtension) {
  // "RIFF1234WEB" is 11 bytes, one short of the 12 that hold RIFF, a four-byte size and WEBP, so
  // it stays an octet stream.
  const TypeCase cases[] = {
      {"/index.html", "<!doctype html>", "text/html"},
      {"/assets/index-B2PnVlPP.js", "export{}", "text/javascript"},
      {"/assets/index.CSS", "a{}", "text/css"},
      {"/favicon.svg", "<svg/>", "image/svg+xml"},
      {"/logo.png", "\x89PNG\r\n\x1a\nrest", "image/png"},
      {"/styles/pencil.jpg", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"/fonts/material-symbols-outlined.woff2", "wOF2....", "font/woff2"},
      // The bytes win over a misleading name; a name wins over text that proves nothing.
      {"/styles/custom.png", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"/page", "  <!DOCTYPE HTML><html>", "text/html"},
      {"/drawing", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"/.DS_Store", std::string("\0\0\0\1Bud1", 8), "application/octet-stream"},
      {"/empty.html", "", "text/html"},
      // A RIFF header too short to say what it holds.
      {"/short.bin", "RIFF", "application/octet-stream"},
      {"/short.bin", "RIFF1234WEB", "application/octet-stream"},
      {"/picture", "RIFF1234WEBPVP8 ", "image/webp"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path, c.data), c.type) << c.path;
}

TEST(EmbeddedUi, ServesEveryPackedFileUnderItsOwnPath) {
  const auto files = embedded_ui_files();
  ASSERT_NE(find_file(files, "/index.html"), nullptr);
  for (const auto& file : files) {
    // The stored path is used as a request, so a packed name that decoding would change, such as
    // one holding "%41", fails here.
    auto asset = lookup_asset(files, file.path);
    ASSERT_TRUE(asset) << file.path;
    EXPECT_EQ(asset->key, file.path);
    EXPECT_EQ(asset->bytes.size(), file.size) << file.path;
    EXPECT_NE(file.path, "/.DS_Store");
  }
}

}  // namespace
}  // namespace pastelo::assets
