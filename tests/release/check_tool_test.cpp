// check: a release read as the app reads it, every problem named by its key, images read
// from a folder or downloaded over real TLS.
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "release_signing.hpp"
#include "release_tool.hpp"
#include "update_test_env.hpp"

namespace pastelo {
namespace {

using testing::PrintTo;

using nlohmann::ordered_json;
using testing::read_file;
using testing::run_tool;
using testing::sha256_hex_of;
using testing::TempDir;
using testing::write_file;

// Used both as the start of the manifest's download URL and as the --origin argument, so the two
// agree unless a case changes the URL.
constexpr const char* ORIGIN = "https://releases.example:8443";

// The static local makes one key on first use and keeps it for the whole process, so the public
// key written in SetUp matches the signatures made later.
testing::TestSigningKey& vendor_key() {
  static testing::TestSigningKey key = testing::make_signing_key();
  return key;
}

// A good signed manifest for 0.2.0 whose Linux image lies in the folder.
class CheckTool : public ::testing::Test {
 protected:
  // The image is packed by the release tool itself from an install tree, so the good case checks a
  // real archive. The assertion stops the setup if packing fails.
  void SetUp() override {
    const auto tree = testing::make_install_tree(dir_.path() / "install", "0.2.0");
    std::filesystem::create_directories(images());
    auto packed = run_tool({"package", tree.string(), "-o", image().string()});
    ASSERT_EQ(packed.status, 0) << packed.output;
    write_file(public_key(), vendor_key().public_pem);
  }
  // Read from disk on every call, so it follows the image when a test overwrites it.
  std::string digest() const { return sha256_hex_of(read_file(image())); }
  // The signature is made over the version, the platform and the digest together. A test that
  // changes one of them and still wants a valid signature has to sign again.
  ordered_json good_manifest() const {
    const std::string digest = this->digest();
    return {{"version", "0.2.0"},
            {"force", false},
            {"changelog", {"Faster brushes"}},
            {"download_url", std::string(ORIGIN) + "/pastelo/Pastelo-0.2.0.tar.gz"},
            {"download_url_mac", ""},
            {"file_hash", digest},
            {"signature", vendor_key().sign_release("0.2.0", "linux", digest)}};
  }
  // Saves the text as update.json and runs the tool on it with a local image folder. It takes text
  // and not a JSON value so that malformed input can be passed too.
  testing::ToolRun check(const std::string& manifest_text) const {
    write_file(manifest(), manifest_text);
    return run_tool({"check", manifest().string(), "--images", images().string(), "--origin", ORIGIN, "--public-key",
                     public_key().string()});
  }
  std::filesystem::path manifest() const { return dir_.path() / "update.json"; }
  std::filesystem::path images() const { return dir_.path() / "images"; }
  std::filesystem::path image() const { return images() / "Pastelo-0.2.0.tar.gz"; }
  std::filesystem::path public_key() const { return dir_.path() / "vendor.pub"; }
  TempDir dir_;
};

TEST_F(CheckTool, AcceptsAGoodSignedRelease) {
  auto run = check(good_manifest().dump());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("OK: version 0.2.0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("linux image " + digest().substr(0, 12) + "... (digest and signature)"), std::string::npos)
      << run.output;
}

// The function receives the good manifest by value and returns the finished text, so a case can
// change its copy freely or ignore it altogether.
struct Fault {
  const char* name;
  std::function<std::string(ordered_json, const std::string& digest)> manifest;
  const char* report;  // the problem line, which names the key
};

// Inheriting from CheckTool gives each case its own folder, image and public key file.
class CheckToolFault : public CheckTool, public ::testing::WithParamInterface<Fault> {};

// Finding the problem line is not enough: the exit status must be 1 and no OK line may be printed
// beside it.
TEST_P(CheckToolFault, IsReportedByItsKeyWithExitStatus1) {
  auto run = check(GetParam().manifest(good_manifest(), digest()));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(GetParam().report), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("OK:"), std::string::npos) << run.output;
}

// Sets or replaces one key and returns the text. Passing nullptr writes a JSON null, which the
// cases for file_hash and signature expect to be reported as missing.
std::string with(ordered_json m, const char* key, ordered_json value) {
  m[key] = std::move(value);
  return m.dump();
}

// The first case drops one character from a SHA-256 in hex, 64 digits long, and so leaves 63.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckToolFault,
    ::testing::Values(
        Fault{"DigestWith63Digits", [](auto m, auto) { return with(m, "file_hash", sha256_hex_of("x").substr(1)); },
              "file_hash: \"" /* then the digest */},
        Fault{"DigestOfAnotherImage", [](auto m, auto) { return with(m, "file_hash", sha256_hex_of("other")); },
              "file_hash: does not match the image"},
        Fault{"NoDigest", [](auto m, auto) { return with(m, "file_hash", nullptr); }, "file_hash: missing"},
        Fault{"UrlOnAnotherHost",
              [](auto m, auto) { return with(m, "download_url", "https://evil.example/pastelo/Pastelo-0.2.0.tar.gz"); },
              "download_url: \"https://evil.example/pastelo/Pastelo-0.2.0.tar.gz\" is not an https URL under"},
        Fault{"VersionWithV", [](auto m, auto) { return with(m, "version", "v1.2.0"); },
              "version: \"v1.2.0\" is not strict semantic versioning"},
        Fault{"DuplicateKey",
              [](auto m, auto) {
                // A JSON object value holds a key once, so the duplicate is put into the text.
                // Position 1 is just after the opening brace, which gives
                // {"version":"0.3.0","version":"0.2.0", and so on.
                auto text = m.dump();
                return text.insert(1, R"("version":"0.3.0",)");
              },
              "update.json: the app cannot read it: duplicate field `version`"},
        Fault{"NotJson", [](auto, auto) { return std::string("{\"version\":"); },
              "update.json: the app cannot read it"},
        Fault{"NoSignature", [](auto m, auto) { return with(m, "signature", nullptr); }, "signature: missing"},
        Fault{"SignatureOfAnotherVersion",
              [](auto m, const std::string& digest) {
                // The key is the right one and the signature is well formed, but it was made for
                // 0.3.0 while the manifest says 0.2.0, so verification has to fail.
                return with(m, "signature", vendor_key().sign_release("0.3.0", "linux", digest));
              },
              "signature: does not verify"},
        Fault{"SignatureNotBase64", [](auto m, auto) { return with(m, "signature", "not base64!"); },
              "signature: not base64 of a 64-byte Ed25519 signature"},
        Fault{
            "ImageNotInTheFolder",
            [](auto m, auto) { return with(m, "download_url", std::string(ORIGIN) + "/pastelo/Pastelo-9.9.9.tar.gz"); },
            "download_url: no image"},
        Fault{"NoDownloadUrlAtAll",
              [](auto m, auto) {
                // download_url_mac is already empty in the good manifest, so emptying download_url
                // leaves no image at all, and the digest and signature that described it go too.
                m.erase("signature");
                m.erase("file_hash");
                return with(m, "download_url", "");
              },
              "download_url: both download URLs are empty"},
        Fault{"AnnouncementLinkElsewhere",
              [](auto m, auto) {
                return with(m, "announcement", {{"text", "Hi"}, {"link_url", "https://evil.example/x"}});
              },
              "announcement.link_url: \"https://evil.example/x\" is not on one of the vendor's sites"}),
    [](const auto& info) { return std::string(info.param.name); });

// Digest and signature match, but the bytes are no image the app can unpack.
TEST_F(CheckTool, ReportsALinuxImageTheAppCannotUnpack) {
  // The file is overwritten before the digest is taken, so hash and signature both fit the new
  // bytes and the remaining problem is that they cannot be unpacked.
  write_file(image(), "not an archive");
  auto m = good_manifest();
  m["file_hash"] = digest();
  m["signature"] = vendor_key().sign_release("0.2.0", "linux", digest());
  auto run = check(m.dump());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("download_url: the app would refuse this image"), std::string::npos) << run.output;
}

// Here the manifest is given as a URL, without --images or --origin, so both it and the image come
// from the test server. SSL_CERT_FILE names the server's own authority, against which its
// certificate can be verified.
TEST_F(CheckTool, DownloadsEachImageOverHttpsFromTheServerOfTheManifest) {
  testing::TestReleaseServer server;
  const std::string image = read_file(this->image());
  const std::string digest = sha256_hex_of(image);
  server.put("/pastelo/Pastelo-0.2.0.tar.gz", image);
  ordered_json m = good_manifest();
  m["download_url"] = server.url("/pastelo/Pastelo-0.2.0.tar.gz");
  // The digest may carry a SHA256: prefix in the manifest, while the signature is made over the
  // bare digest.
  m["file_hash"] = "SHA256:" + digest;
  m["signature"] = vendor_key().sign_release("0.2.0", "linux", digest);
  server.put("/pastelo/update.json", m.dump());
  ::setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);

  auto run = run_tool({"check", server.url("/pastelo/update.json"), "--public-key", public_key().string()});
  EXPECT_EQ(run.status, 0) << run.output;
  // One request shows that the digest and signature checks share a single download.
  EXPECT_EQ(server.request_count("/pastelo/Pastelo-0.2.0.tar.gz"), 1);

  // Extra bytes are served at the same path while the manifest stays as it was, so the recorded
  // hash no longer fits what is downloaded.
  server.put("/pastelo/Pastelo-0.2.0.tar.gz", image + "tampered");
  run = run_tool({"check", server.url("/pastelo/update.json"), "--public-key", public_key().string()});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("file_hash: does not match the image"), std::string::npos) << run.output;
  ::unsetenv("SSL_CERT_FILE");
}

}  // namespace
}  // namespace pastelo
