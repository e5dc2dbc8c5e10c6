/*
 * Feeds JSON text to `parse_update_config` and checks either the manifest it returns or the kind
 * and text of the error it refuses with. The accepting tests read platform-specific values through
 * `release(name)`, which picks the plain keys for linux and the `_mac` keys for macos. The profile
 * test checks the table that holds those key names, so a clash between two platforms shows up
 * there. The refusals are rows of one parameterized test, each with its input, the expected kind
 * and a fragment of the message.
 */
#include <gtest/gtest.h>

#include <set>

#include "update_test_env.hpp"

#include "update/manifest.hpp"

namespace pastelo {
namespace {

using testing::PrintTo;

// Puts the keys out of order and adds unknown ones both at the top level and inside
// `announcement`. `file_hash` is left out while `file_hash_mac` is set, so a mix-up between the
// platforms would be seen.
const char* const FULL = R"({
  "announcement": {"text": "Hi", "detail": null, "link_text": "More", "link_url": "https://x/", "extra": 1},
  "file_hash_mac": "SHA256:AB",
  "download_url_mac": "https://r/a.dmg",
  "unknown": {"nested": [1, 2]},
  "download_url": "https://r/a.zip",
  "changelog": ["one", "二"],
  "force": true,
  "version": "1.2.0"
})";

TEST(UpdateManifest, ReadsKeysInAnyOrderAndIgnoresUnknownOnes) {
  auto m = parse_update_config(FULL);
  // Must stop the test on failure, because the lines below dereference `m`.
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version, "1.2.0");
  EXPECT_TRUE(m->force);
  EXPECT_EQ(m->changelog, (std::vector<std::string>{"one", "二"}));
  EXPECT_EQ(m->release("linux")->download_url, "https://r/a.zip");
  EXPECT_EQ(m->release("macos")->download_url, "https://r/a.dmg");
  EXPECT_EQ(m->release("linux")->file_hash, std::nullopt);
  EXPECT_EQ(m->release("macos")->file_hash, "SHA256:AB");
  ASSERT_TRUE(m->announcement);
  EXPECT_EQ(m->announcement->text, "Hi");
  // `detail` is present but null in the input, and reads the same as a missing key.
  EXPECT_EQ(m->announcement->detail, std::nullopt);
  EXPECT_EQ(m->announcement->link_text, "More");
  EXPECT_EQ(m->announcement->link_url, "https://x/");
}

// Null is accepted for the hash keys and the announcement. The empty changelog and empty URLs show
// that required keys need the right type, not any content.
TEST(UpdateManifest, ReadsOptionalNullsAsAbsent) {
  auto m =
      parse_update_config(R"({"version":"1.0.0","force":false,"changelog":[],"download_url":"","download_url_mac":"",)"
                          R"("file_hash":null,"file_hash_mac":null,"announcement":null})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_FALSE(m->release("macos")->file_hash);
  EXPECT_FALSE(m->announcement);
  EXPECT_TRUE(m->changelog.empty());
}

TEST(UpdateManifest, ReadsEachPlatformsImageAndSignature) {
  auto m = parse_update_config(
      R"({"version":"1.0.0","force":false,"changelog":[],"download_url":"https://r/a.tar.gz","file_hash":"aa",)"
      R"("signature":"c2ln","download_url_mac":"https://r/a.dmg","signature_mac":null})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->release("linux")->signature, "c2ln");
  // Null here and the missing `file_hash_mac` further down both give nullopt; neither falls back
  // to the linux value.
  EXPECT_EQ(m->release("macos")->signature, std::nullopt);
  auto linux_part = m->release("linux");
  ASSERT_TRUE(linux_part);
  EXPECT_EQ(linux_part->download_url, "https://r/a.tar.gz");
  EXPECT_EQ(linux_part->file_hash, "aa");
  EXPECT_EQ(linux_part->signature, "c2ln");
  auto macos_part = m->release("macos");
  ASSERT_TRUE(macos_part);
  EXPECT_EQ(macos_part->download_url, "https://r/a.dmg");
  EXPECT_EQ(macos_part->file_hash, std::nullopt);
  EXPECT_EQ(macos_part->signature, std::nullopt);
  // A platform without a profile gets no release at all, rather than another platform's.
  EXPECT_FALSE(m->release("windows"));
  EXPECT_EQ(find_update_profile("macos")->keys.signature, "signature_mac");
  EXPECT_EQ(find_update_profile("linux")->keys.file_hash, "file_hash");
}

TEST(UpdateProfiles, EachRowHasItsOwnNameAndKeys) {
  // One `keys` set serves all rows, so a key used by two platforms, or twice in one row, fails to
  // insert.
  std::set<std::string_view> names, keys;
  for (const auto& profile : update_profiles()) {
    EXPECT_TRUE(names.insert(profile.name).second) << profile.name;
    for (auto key : {profile.keys.download_url, profile.keys.file_hash, profile.keys.signature})
      EXPECT_TRUE(keys.insert(key).second) << profile.name << ": " << key;
    EXPECT_FALSE(profile.executable.empty()) << profile.name;
    EXPECT_TRUE(profile.find_installation && profile.stage) << profile.name;
    // Compares addresses: the lookup has to return the row inside the table itself, not a copy.
    EXPECT_EQ(find_update_profile(profile.name), &profile);
  }
  EXPECT_EQ(find_update_profile("windows"), nullptr);
  // Fixes the order and the wording of the list, so adding a platform changes this line too.
  EXPECT_EQ(update_profile_names(), "linux or macos");
}

// `name` becomes part of the test's name, so it must be unique and hold only characters valid in
// an identifier.
struct BadManifest {
  const char* name;
  ManifestError kind;
  std::string json;
  const char* error_part;  // names the key
};

class UpdateManifestRefuses : public ::testing::TestWithParam<BadManifest> {};

TEST_P(UpdateManifestRefuses, BadInput) {
  auto m = parse_update_config(GetParam().json);
  // Only a refused parse has an error to read, so the test ends here if the input was accepted.
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().kind, GetParam().kind) << m.error();
  EXPECT_NE(m.error().text.find(GetParam().error_part), std::string::npos) << m.error();
}

// Has neither braces nor `version`, so `"{" BASE "}"` lacks just that key. Rows with a bad `force`
// or `changelog` spell out their keys, since repeating one would be refused as a duplicate.
#define BASE R"("force":false,"changelog":["a"],"download_url":"u","download_url_mac":"m")"
// `NestedTooDeep` puts 33 arrays under the unknown key `x`, so ignored values count towards the
// limit of 32 as well. `MegabytesOfBrackets` is 4 << 20 = 4194304 opening brackets with no closing
// one; expecting `too_deep` instead of `not_json` means the depth must be noticed before the end
// of the input is.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateManifestRefuses,
    ::testing::Values(
        BadManifest{"Malformed", ManifestError::not_json, R"({"version":"1.0.0",)", "parse error"},
        BadManifest{"NotAnObject", ManifestError::not_object, R"(["1.0.0"])", "expected an object"},
        BadManifest{"MissingVersion", ManifestError::missing_key, "{" BASE "}", "missing field `version`"},
        BadManifest{"DuplicateTopLevelKey", ManifestError::duplicate_key,
                    R"({"version":"1.0.0","version":"2.0.0",)" BASE "}", "duplicate field `version`"},
        BadManifest{"DuplicateAnnouncementKey", ManifestError::duplicate_key,
                    R"({"version":"1.0.0",)" BASE R"(,"announcement":{"text":"a","text":"b"}})",
                    "duplicate field `text`"},
        BadManifest{"VersionNotString", ManifestError::wrong_type, R"({"version":1,)" BASE "}",
                    "expected a string for key `version`"},
        BadManifest{"ForceAsString", ManifestError::wrong_type,
                    R"({"version":"1.0.0","force":"true","changelog":[],"download_url":"u","download_url_mac":"m"})",
                    "expected a boolean for key `force`"},
        BadManifest{
            "ChangelogWithNumber", ManifestError::wrong_type,
            R"({"version":"1.0.0","force":false,"changelog":["a",2],"download_url":"u","download_url_mac":"m"})",
            "key `changelog`"},
        BadManifest{"RequiredNull", ManifestError::wrong_type, R"({"version":null,)" BASE "}", "key `version`"},
        BadManifest{"HashNumber", ManifestError::wrong_type, R"({"version":"1.0.0",)" BASE R"(,"file_hash_mac":5})",
                    "key `file_hash_mac`"},
        BadManifest{"SignatureNumber", ManifestError::wrong_type, R"({"version":"1.0.0",)" BASE R"(,"signature":5})",
                    "key `signature`"},
        BadManifest{"SignatureMacArray", ManifestError::wrong_type,
                    R"({"version":"1.0.0",)" BASE R"(,"signature_mac":["a"]})", "key `signature_mac`"},
        BadManifest{"AnnouncementWithoutText", ManifestError::missing_key,
                    R"({"version":"1.0.0",)" BASE R"(,"announcement":{"detail":"d"}})", "missing field `text`"},
        BadManifest{"AnnouncementNotObject", ManifestError::wrong_type,
                    R"({"version":"1.0.0",)" BASE R"(,"announcement":"hi"})", "key `announcement`"},
        BadManifest{"NestedTooDeep", ManifestError::too_deep,
                    R"({"version":"1.0.0",)" BASE R"(,"x":)" + std::string(33, '[') + std::string(33, ']') + "}",
                    "nested deeper than 32 levels"},
        BadManifest{"MegabytesOfBrackets", ManifestError::too_deep, std::string(4 << 20, '['),
                    "nested deeper than 32 levels"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef BASE

}  // namespace
}  // namespace pastelo
