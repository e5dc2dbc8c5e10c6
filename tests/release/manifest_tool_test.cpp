// manifest and sign: update.json as the app reads it, what they refuse, and signatures added
// to a manifest in place.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

#include "archive_writer.hpp"
#include "release_signing.hpp"
#include "release_tool.hpp"
#include "update/manifest.hpp"
#include "update/signature.hpp"
#include "update_test_env.hpp"

namespace pastelo {
namespace {

using testing::PrintTo;

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::read_file;
using testing::run_tool;
using testing::sha256_hex_of;
using testing::TempDir;
using testing::write_file;

constexpr const char* ORIGIN = "https://releases.example:8443";

// A release folder: two images, a change list, an announcement, a key pair (keygen).
class ReleaseFolder : public ::testing::Test {
 public:
  void SetUp() override {
    write_file(linux_image(), "linux image bytes");
    write_file(macos_image(), "macos image bytes");
    write_file(path("changes.txt"), "Faster brushes\r\n\n  New colours  \n颜色\n");
    write_file(path("announcement.json"), R"({"text":"Hello","link_url":"https://norvale.app/news"})");
    ASSERT_EQ(run_tool({"keygen", "-o", path("vendor")}).status, 0);
  }
  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
  std::string linux_image() const { return path("Pastelo-0.2.0.tar.gz"); }
  std::string macos_image() const { return path("Pastelo-0.2.0.dmg"); }
  std::string output() const { return path("update.json"); }
  std::string public_pem() const { return read_file(path("vendor.pub")); }
  std::vector<std::string> manifest_args(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"manifest", "--version", "0.2.0",   "--changelog",           path("changes.txt"),
                                     "--origin", ORIGIN,      "--image", "linux=" + linux_image()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("-o");
    args.push_back(output());
    return args;
  }
  // The output's top-level keys in the order written.
  std::vector<std::string> written_keys() const {
    std::vector<std::string> keys;
    const auto json = ordered_json::parse(read_file(output()));  // kept alive: items() refers to it
    for (const auto& [key, _] : json.items()) keys.push_back(key);
    return keys;
  }
  UpdateConfig written() const {
    auto m = parse_update_config(read_file(output()));
    EXPECT_TRUE(m) << m.error();
    return m ? *m : UpdateConfig{};
  }
  TempDir dir_;
};

using ManifestTool = ReleaseFolder;

TEST_F(ManifestTool, WritesSignedImagesUnderTheOriginAsTheAppReadsThem) {
  auto run = run_tool(manifest_args({"--image", "macos=" + macos_image(), "--force", "--key", path("vendor.key"),
                                     "--announcement", path("announcement.json")}));
  ASSERT_EQ(run.status, 0) << run.output;
  const UpdateConfig m = written();
  EXPECT_EQ(m.version, "0.2.0");
  EXPECT_TRUE(m.force);
  EXPECT_EQ(m.changelog, (std::vector<std::string>{"Faster brushes", "New colours", "颜色"}));
  EXPECT_EQ(m.release("linux")->download_url, std::string(ORIGIN) + "/pastelo/Pastelo-0.2.0.tar.gz");
  EXPECT_EQ(m.release("macos")->download_url, std::string(ORIGIN) + "/pastelo/Pastelo-0.2.0.dmg");
  EXPECT_EQ(m.release("linux")->file_hash, sha256_hex_of("linux image bytes"));
  EXPECT_EQ(m.release("macos")->file_hash, sha256_hex_of("macos image bytes"));
  // Each signature is of its own statement, as spelled out by the tests.
  for (auto [platform, signature, image] : {std::tuple{"linux", m.release("linux")->signature, "linux image bytes"},
                                            std::tuple{"macos", m.release("macos")->signature, "macos image bytes"}}) {
    ASSERT_TRUE(signature) << platform;
    EXPECT_TRUE(verify_release_signature(public_pem(), testing::statement_of("0.2.0", platform, sha256_hex_of(image)),
                                         signature))
        << platform;
  }
  ASSERT_TRUE(m.announcement);
  EXPECT_EQ(m.announcement->text, "Hello");
  EXPECT_EQ(m.announcement->link_url, "https://norvale.app/news");
  EXPECT_FALSE(m.announcement->detail);

  EXPECT_EQ(written_keys(),
            (std::vector<std::string>{"version", "force", "changelog", "download_url", "download_url_mac", "file_hash",
                                      "file_hash_mac", "signature", "signature_mac", "announcement"}));
}

TEST_F(ManifestTool, LeavesAPlatformWithoutImageEmptyAndUnsignedWithoutKey) {
  ASSERT_EQ(run_tool(manifest_args()).status, 0);
  const auto json = ordered_json::parse(read_file(output()));
  EXPECT_EQ(json["download_url_mac"], "");
  EXPECT_FALSE(json.contains("file_hash_mac"));
  EXPECT_FALSE(json.contains("signature"));
  EXPECT_FALSE(json.contains("signature_mac"));
  EXPECT_FALSE(json.contains("announcement"));
  EXPECT_EQ(json["force"], false);
}

// install.sh carries the release's facts for POSIX sh; an image with no program users could
// run gets none.
TEST_F(ManifestTool, WritesInstallShBesideItWithTheReleasesFacts) {
  auto tree = testing::install_tree("0.2.0");
  std::ostringstream program;
  program << std::ifstream("/proc/self/exe", std::ios::binary).rdbuf();  // an ELF program of this machine
  for (auto& entry : tree)
    if (entry.name == "pastelo/bin/pastelo-app") entry.content = program.str();
  testing::write_archive(linux_image(), tree);
  auto run = run_tool(manifest_args({"--key", path("vendor.key")}));
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string script = read_file(path("install.sh"));
  const UpdateConfig m = written();
  ASSERT_TRUE(m.release("linux"));
  const auto& linux_release = *m.release("linux");
  utsname machine{};
  ASSERT_EQ(::uname(&machine), 0);
  for (const std::string& line : std::vector<std::string>{
           "VERSION='0.2.0'", "IMAGE_URL='" + linux_release.download_url + "'", "IMAGE_SHA256='" + *linux_release.file_hash + "'",
        std::string("IMAGE_ARCH='") + machine.machine + "'", "SIGNATURE='" + *linux_release.signature + "'",
        "PUBLIC_KEY='" + public_pem() + "'", "main \"$@\""})
    EXPECT_NE(script.find("\n" + line + "\n"), std::string::npos) << line;
  for (const char* placeholder : {"@VERSION@", "@ORIGIN@", "@IMAGE_URL@", "@IMAGE_SHA256@", "@IMAGE_ARCH@", "@SIGNATURE@", "@PUBLIC_KEY@"})
    EXPECT_EQ(script.find(placeholder), std::string::npos) << placeholder << " left";
  EXPECT_EQ(std::system(("sh -n " + path("install.sh")).c_str()), 0) << "sh reads it";

  fs::remove(path("install.sh"));
  write_file(linux_image(), "linux image bytes");
  run = run_tool(manifest_args());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("warning: install.sh not written: "), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(path("install.sh")));
}

TEST_F(ManifestTool, KeepsTheAnnouncementOfTheManifestItReplacesUnlessTold) {
  ASSERT_EQ(run_tool(manifest_args({"--announcement", path("announcement.json")})).status, 0);
  ASSERT_EQ(run_tool(manifest_args()).status, 0);  // the output's own announcement stays
  ASSERT_TRUE(written().announcement);
  EXPECT_EQ(written().announcement->text, "Hello");

  write_file(path("old.json"), R"({"version":"0.1.0","force":false,"changelog":[],"download_url":"",)"
                               R"("download_url_mac":"","announcement":{"text":"From before","detail":"d"}})");
  ASSERT_EQ(run_tool(manifest_args({"--existing", path("old.json")})).status, 0);
  ASSERT_TRUE(written().announcement);
  EXPECT_EQ(written().announcement->text, "From before");
  EXPECT_EQ(written().announcement->detail, "d");

  ASSERT_EQ(run_tool(manifest_args({"--no-announcement"})).status, 0);
  EXPECT_FALSE(written().announcement);
}

class ManifestToolRefusal;
struct Refusal {
  const char* name;
  std::function<std::vector<std::string>(const ManifestToolRefusal&)> args;
  int status;
  const char* error;
};

class ManifestToolRefusal : public ReleaseFolder, public ::testing::WithParamInterface<Refusal> {
 public:
  using ReleaseFolder::manifest_args;
  using ReleaseFolder::path;
  std::vector<std::string> replace(std::vector<std::string> args, const std::string& option,
                                   const std::string& value) const {
    auto it = std::find(args.begin(), args.end(), option);
    *(it + 1) = value;
    return args;
  }
  // The good arguments with one option's value changed, and no announcement to keep.
  std::vector<std::string> with(const std::string& option, const std::string& value) const {
    return replace(manifest_args({"--no-announcement"}), option, value);
  }
};

TEST_P(ManifestToolRefusal, WritesNothing) {
  write_file(output(), "previous manifest");
  auto run = run_tool(GetParam().args(*this));
  EXPECT_EQ(run.status, GetParam().status) << run.output;
  EXPECT_NE(run.output.find(GetParam().error), std::string::npos) << run.output;
  EXPECT_EQ(read_file(output()), "previous manifest");
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".update.json")) << "a temporary file stayed";
}

using F = ManifestToolRefusal;
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestToolRefusal,
    ::testing::Values(
        Refusal{"VersionWithV", [](const F& f) { return f.with("--version", "v1.2.0"); }, 1,
                "version \"v1.2.0\" is not strict semantic versioning"},
        Refusal{"VersionWithTwoParts", [](const F& f) { return f.with("--version", "1.2"); }, 1,
                "version \"1.2\" is not strict semantic versioning"},
        Refusal{"PlainHttpOrigin", [](const F& f) { return f.with("--origin", "http://r.example"); }, 1,
                "does not begin with https://"},
        Refusal{"OriginWithPath", [](const F& f) { return f.with("--origin", "https://r.example/releases"); }, 1,
                "has a path"},
        Refusal{"OriginWithTrailingSlash", [](const F& f) { return f.with("--origin", "https://r.example/"); }, 1,
                "has a path"},
        Refusal{"OriginInCapitals", [](const F& f) { return f.with("--origin", "https://R.example"); }, 1,
                "write it in lower case"},
        Refusal{"OriginWithUser", [](const F& f) { return f.with("--origin", "https://me@r.example"); }, 1,
                "names a user"},
        Refusal{"OriginWithBadPort", [](const F& f) { return f.with("--origin", "https://r.example:99999"); }, 1,
                "unusable port"},
        Refusal{"UnknownPlatform",
                [](const F& f) {
                  return f.manifest_args({"--image", "windows=" + f.path("changes.txt")});
                },
                1, "unknown platform \"windows\""},
        Refusal{"PlatformTwice",
                [](const F& f) {
                  return f.manifest_args({"--image", "linux=" + f.macos_image()});
                },
                1, "gives the linux image twice"},
        Refusal{"MissingImage",
                [](const F& f) {
                  return f.manifest_args({"--image", "macos=" + f.path("none.dmg")});
                },
                1, "the macos image " /* path */},
        Refusal{"ImageNameNeedingEscapes",
                [](const F& f) {
                  write_file(f.path("Pastelo 0.2.0.dmg"), "x");
                  return f.manifest_args({"--image", "macos=" + f.path("Pastelo 0.2.0.dmg")});
                },
                1, "would need escaping in its URL"},
        Refusal{"MissingChangelog",
                [](const F& f) { return f.replace(f.manifest_args(), "--changelog", f.path("none.txt")); }, 1,
                "changelog: cannot open"},
        Refusal{"ChangelogNotUtf8",
                [](const F& f) {
                  write_file(f.path("latin1.txt"), "caf\xe9\n");
                  return f.replace(f.manifest_args(), "--changelog", f.path("latin1.txt"));
                },
                1, "is not UTF-8 text"},
        Refusal{"AnnouncementWithUnknownKey",
                [](const F& f) {
                  write_file(f.path("a.json"), R"({"text":"Hi","linkurl":"https://norvale.app"})");
                  return f.manifest_args({"--announcement", f.path("a.json")});
                },
                1, "unknown key `linkurl`"},
        Refusal{"AnnouncementWithoutText",
                [](const F& f) {
                  write_file(f.path("a.json"), R"({"detail":"no text"})");
                  return f.manifest_args({"--announcement", f.path("a.json")});
                },
                1, "missing field `text`"},
        Refusal{"UnreadableManifestToKeepFrom", [](const F& f) { return f.manifest_args(); }, 1,
                "cannot keep the announcement of"},
        Refusal{"KeyThatIsNotEd25519",
                [](const F& f) {
                  write_file(f.path("tls.key"), read_file(testing::test_certificate().key_file));
                  return f.manifest_args({"--no-announcement", "--key", f.path("tls.key")});
                },
                1, "is not an Ed25519 key"},
        Refusal{"PublicKeyForSigning",
                [](const F& f) {
                  return f.manifest_args({"--no-announcement", "--key", f.path("vendor.pub")});
                },
                1, "is not a PEM private key"},
        Refusal{"NoOutput",
                [](const F& f) {
                  auto args = f.manifest_args();
                  args.resize(args.size() - 2);
                  return args;
                },
                2, "-o is required"},
        Refusal{"NoImage",
                [](const F& f) {
                  return std::vector<std::string>{
                      "manifest", "--version", "0.2.0", "--changelog", f.path("changes.txt"),
                      "--origin", ORIGIN,      "-o",    f.output()};
                },
                2, "--image is required"},
        Refusal{"ImageWithoutPlatform",
                [](const F& f) {
                  return f.manifest_args({"--image", f.macos_image()});
                },
                2, "--image takes PLATFORM=FILE"},
        Refusal{"BothAnnouncementChoices",
                [](const F& f) {
                  return f.manifest_args({"--announcement", f.path("announcement.json"), "--no-announcement"});
                },
                2, "exclude each other"}),
    [](const auto& info) { return std::string(info.param.name); });

using SignTool = ReleaseFolder;

TEST_F(SignTool, AddsSignaturesAndKeepsEveryOtherKeyAndItsOrder) {
  const std::string hash = sha256_hex_of("linux image bytes");
  const std::string original = R"({
  "x-note": {"kept": [1, 2.5, null]},
  "version": "0.2.0",
  "download_url": "https://r.example/pastelo/Pastelo-0.2.0.tar.gz",
  "file_hash": "SHA256:)" + hash +
                               R"(",
  "force": false,
  "download_url_mac": "",
  "changelog": ["a"],
  "signature": "old",
  "announcement": {"text": "Hi", "extra": true}
})";
  write_file(output(), original);
  fs::permissions(output(), fs::perms(0640));
  auto run = run_tool({"sign", output(), "--key", path("vendor.key"), "--images", dir_.path().string()});
  ASSERT_EQ(run.status, 0) << run.output;

  auto before = ordered_json::parse(original);
  auto after = ordered_json::parse(read_file(output()));
  ASSERT_EQ(after.size(), before.size());
  auto b = before.items().begin();
  for (const auto& [key, value] : after.items()) {
    EXPECT_EQ(key, b.key());
    if (key != "signature") {
      EXPECT_EQ(value, b.value()) << key;
    }
    ++b;
  }
  EXPECT_TRUE(verify_release_signature(public_pem(), testing::statement_of("0.2.0", "linux", hash),
                                       after["signature"].get<std::string>()));
  EXPECT_EQ(testing::mode_of(output()), 0640u);

  // A manifest without signature keys gets them after its download keys.
  write_file(path("a"), "linux image bytes");
  write_file(output(), R"({"version":"0.2.0","force":false,"changelog":[],"download_url":"https://r/a",)"
                       R"("download_url_mac":"https://r/Pastelo-0.2.0.dmg","file_hash_mac":")" +
                           sha256_hex_of("macos image bytes") + R"(","file_hash":")" + hash +
                           R"(","announcement":null})");
  ASSERT_EQ(run_tool({"sign", output(), "--key", path("vendor.key"), "--images", dir_.path().string()}).status, 0);
  EXPECT_EQ(written_keys(),
            (std::vector<std::string>{"version", "force", "changelog", "download_url", "download_url_mac",
                                      "file_hash_mac", "file_hash", "signature", "signature_mac", "announcement"}));
}

TEST_F(SignTool, RefusesWhatItCannotVouchForAndLeavesTheManifestAlone) {
  const std::string good = R"({"version":"0.2.0","force":false,"changelog":[],)"
                           R"("download_url":"https://r/pastelo/Pastelo-0.2.0.tar.gz","download_url_mac":"",)";
  struct Case {
    const char* name;
    std::string manifest;
    const char* error;
  } cases[] = {
      {"DigestOfAnotherImage", good + R"("file_hash":")" + sha256_hex_of("other") + "\"}",
       "file_hash: " /* then the image and both digests */},
      {"NoDigest", good + R"("file_hash":null})", "file_hash: missing"},
      {"MalformedDigest", good + R"("file_hash":"abc"})", "file_hash: not a usable SHA-256"},
      {"NothingToSign", R"({"version":"0.2.0","force":false,"changelog":[],"download_url":"","download_url_mac":""})",
       "names no image"},
      {"UnreadableManifest", good + R"("file_hash":5})", "the app would not read it"},
      {"VersionTheAppNeverOffers",
       R"({"version":"v0.2.0","force":false,"changelog":[],"download_url":"","download_url_mac":""})",
       "is not strict semantic versioning"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(output(), c.manifest);
    auto run = run_tool({"sign", output(), "--key", path("vendor.key"), "--images", dir_.path().string()});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(c.error), std::string::npos) << run.output;
    EXPECT_EQ(read_file(output()), c.manifest);
  }
}

}  // namespace
}  // namespace pastelo
