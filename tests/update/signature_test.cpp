// Signed releases: the statement and its encoding, the signature check, and the update
// task that refuses an image whose statement the configured key did not sign (real TLS
// server, real OpenSSL keys made here).
#include <gtest/gtest.h>

#include "archive_writer.hpp"
#include "command_call.hpp"
#include "commands/update.hpp"
#include "release_signing.hpp"
#include "support/base64.hpp"
#include "update/signature.hpp"
#include "update_test_env.hpp"

namespace pastelo {
namespace {

using nlohmann::json;
using testing::PrintTo;
using testing::progress;
using testing::TestSigningKey;
using Manifest = nlohmann::ordered_json;

// Created on first use and kept for the whole run, so a signature made in one place matches the
// public key configured in another. A second call to make_signing_key would give an unrelated
// pair.
const TestSigningKey& vendor_key() {
  static const TestSigningKey key = testing::make_signing_key();
  return key;
}
const TestSigningKey& other_key() {
  static const TestSigningKey key = testing::make_signing_key();
  return key;
}

const std::string DIGEST = testing::sha256_hex_of("image");

// The first check pins the exact bytes with a literal, including a version that has a pre-release
// and a build part. The second ties the product's statement to the helper that the signing
// functions use; if the two drifted apart, the signatures made here would no longer fit.
TEST(ReleaseStatement, IsTheTagVersionPlatformAndDigestEachOnTheirOwnLine) {
  EXPECT_EQ(release_statement("1.2.0-beta.1+7", "linux", DIGEST),
            "pastelo-release-v1\n1.2.0-beta.1+7\nlinux\n" + DIGEST + "\n");
  EXPECT_EQ(release_statement("1.2.0", "macos", DIGEST), testing::statement_of("1.2.0", "macos", DIGEST));
}

TEST(Base64, EncodesTheStandardAlphabetWithPadding) {
  // The lengths cover two, one and no padding characters. The last row reaches the two symbols of
  // the alphabet: fb ff bf splits into the six-bit values 62, 63, 62, 63, which is "+/+/".
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(base64::encode(bytes), text);
    EXPECT_EQ(base64::decode(text), bytes) << text;
  }
}

TEST(Base64, RefusesEveryOtherSpelling) {
  // Covers missing, surplus and misplaced padding, whitespace and foreign characters. "Zh==" and
  // "Zm9=" have a correct shape but leave non-zero bits that the decoded bytes do not use; the
  // accepted spellings are "Zg==" and "Zm8=". Decoding therefore gives each byte string a single
  // text form.
  for (const char* text : {"Zg", "Zg=", "Zm9", "Zg===", "Z===", "====", "Zm9v====", "Zm=v", "Zg==Zm9v",
                           "Zh==", "Zm9=", "Zm9v\n", " Zm9v", "Zm9v YmFy", "-_-_", "Zm9v*A=="})
    EXPECT_EQ(base64::decode(text), std::nullopt) << text;
}

// One input for the signature check with its expected outcome. A signature of nullopt stands for a
// manifest without one, which differs from a blank string even though both are expected to count
// as missing.
struct VerifyCase {
  const char* name;
  std::string public_pem;
  std::optional<std::string> signature;
  std::optional<SignatureProblem> problem;  // none: accepted
};

class ReleaseSignatureCheck : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(ReleaseSignatureCheck, AcceptsOnlyTheVendorsSignatureOfThisStatement) {
  const VerifyCase& c = GetParam();
  // The statement is the same for every case, so a case changes the outcome through its key or its
  // signature alone.
  auto verified = verify_release_signature(c.public_pem, release_statement("0.2.0", "linux", DIGEST), c.signature);
  if (!c.problem) {
    EXPECT_TRUE(verified) << verified.error();
    return;
  }
  // Stops here if the signature was accepted, because the next line reads an error that would not
  // exist.
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error().kind, *c.problem) << verified.error();
}

std::string rsa_public_key() {
  // Any key that is not Ed25519 is refused, even with a signature that would fit.
  return "-----BEGIN PUBLIC KEY-----\n"
         "MFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBAMYNCKM6mhcmNjXaz4ZPwUa7q7Hq2bZ4\n"
         "5vZy6vdxNSqEnqJMZXQ8qvHXBR4QQvXhAhyZCJgl7OVvi6T/Vl/0wkkCAwEAAQ==\n"
         "-----END PUBLIC KEY-----\n";
}

// Each signed case departs from the valid one in a single respect, so a failure points at the
// field that went unchecked. The key cases carry a signature that is otherwise valid, which leaves
// the key as the reason for refusal. TooShort is well-formed Base64 of 63 bytes, one less than an
// Ed25519 signature, and so tests the length rather than the alphabet.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseSignatureCheck,
    ::testing::Values(
        VerifyCase{"Valid", vendor_key().public_pem, vendor_key().sign_release("0.2.0", "linux", DIGEST), {}},
        VerifyCase{"ValidWithBlanksAround",
                   vendor_key().public_pem,
                   " " + vendor_key().sign_release("0.2.0", "linux", DIGEST) + "\n",
                   {}},
        VerifyCase{"AnotherKey", vendor_key().public_pem, other_key().sign_release("0.2.0", "linux", DIGEST),
                   SignatureProblem::invalid},
        VerifyCase{"AnotherVersion", vendor_key().public_pem, vendor_key().sign_release("0.2.1", "linux", DIGEST),
                   SignatureProblem::invalid},
        VerifyCase{"AnotherPlatform", vendor_key().public_pem, vendor_key().sign_release("0.2.0", "macos", DIGEST),
                   SignatureProblem::invalid},
        VerifyCase{"AnotherImage", vendor_key().public_pem,
                   vendor_key().sign_release("0.2.0", "linux", testing::sha256_hex_of("other")),
                   SignatureProblem::invalid},
        VerifyCase{"UpperCaseDigestSigned", vendor_key().public_pem,
                   vendor_key().sign("pastelo-release-v1\n0.2.0\nlinux\n" +
                                     [] {
                                       // The vendor's key signs the same digest in capitals.
                                       // Signatures cover bytes, so the hex spelling has to match
                                       // the statement exactly, even though both spellings name
                                       // the same hash.
                                       std::string d = DIGEST;
                                       for (char& ch : d)
                                         ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                                       return d;
                                     }() +
                                     "\n"),
                   SignatureProblem::invalid},
        VerifyCase{"Absent", vendor_key().public_pem, std::nullopt, SignatureProblem::missing},
        VerifyCase{"Blank", vendor_key().public_pem, " \t", SignatureProblem::missing},
        VerifyCase{"NotBase64", vendor_key().public_pem, "not base64!", SignatureProblem::malformed},
        VerifyCase{"UrlSafeAlphabet", vendor_key().public_pem,
                   [] {
                     std::string s = vendor_key().sign_release("0.2.0", "linux", DIGEST);
                     for (char& ch : s) ch = ch == '+' ? '-' : ch == '/' ? '_' : ch;
                     // The key is new in each run, and roughly one signature in fifteen contains
                     // neither '+' nor '/'. Replacing characters would then change nothing and the
                     // signature would stay valid, so a '-' is appended to keep the case
                     // malformed.
                     return s.find_first_of("-_") == std::string::npos ? s + "-" : s;
                   }(),
                   SignatureProblem::malformed},
        VerifyCase{"TooShort", vendor_key().public_pem, base64::encode(std::string(63, 'x')),
                   SignatureProblem::malformed},
        VerifyCase{"NotAKey", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n",
                   vendor_key().sign_release("0.2.0", "linux", DIGEST), SignatureProblem::bad_key},
        VerifyCase{"RsaKey", rsa_public_key(), vendor_key().sign_release("0.2.0", "linux", DIGEST),
                   SignatureProblem::bad_key},
        VerifyCase{"PrivateKeyGivenAsPublic", vendor_key().private_pem,
                   vendor_key().sign_release("0.2.0", "linux", DIGEST), SignatureProblem::bad_key}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder itself must still exist: std::filesystem::is_empty throws for a missing path.
bool is_empty_folder(const std::filesystem::path& dir) { return std::filesystem::is_empty(dir); }

// The Linux profile with the vendor's public key configured: 0.1.0 installed under
// opt/pastelo, 0.2.0 on offer as a tar archive.
class SignedLinuxUpdate : public testing::UpdateTest {
 public:
  // The fixture's members are public because the arrange functions in REFUSALS are free lambdas
  // that call serve_image and image_bytes from outside the class.
  void SetUp() override {
    UpdateTest::SetUp();
    testing::write_installation(installed(), "0.1.0");
    configure_key(vendor_key().public_pem);
  }
  // Can be called again after SetUp to replace the key, as long as that happens before start. The
  // executable path is the same file that installed_program reads, so a completed update shows up
  // there.
  void configure_key(const std::string& public_pem) {
    auto s = settings();
    s.platform = "linux";
    s.executable_path = (installed() / "bin/pastelo-app").string();
    s.release_public_key_pem = public_pem;
    use_settings(s);
  }
  std::filesystem::path installed() const { return install_root() / "opt/pastelo"; }

  // An install tree of 0.2.0 as an archive; `extra` makes another image of the same version.
  static std::string image_bytes(const std::string& extra = "") {
    auto entries = testing::install_tree("0.2.0");
    if (!extra.empty()) entries.push_back({"pastelo/extra.txt", testing::ArchiveEntry::Kind::file, extra, 0644});
    // Gives each archive its own file name. The bytes are read back before the temporary folder
    // goes out of scope, so the caller holds a self-contained image.
    static std::atomic<int> counter{0};
    testing::TempDir dir;
    const auto path = dir.path() / ("image-" + std::to_string(counter++) + ".tar.gz");
    testing::write_archive(path, entries);
    return testing::read_file(path);
  }
  // Serves `image` as the 0.2.0 Linux image; the manifest's file_hash is its digest.
  void serve_image(Manifest& m, const std::string& image) const {
    // A second call replaces the image at the same path and refreshes the digest, so the download
    // still passes its hash check. A signature already in the manifest is left as it was.
    server_.put("/pastelo/Pastelo-0.2.0.zip", image);
    m["file_hash"] = testing::sha256_hex_of(image);
  }
  // Publishes the manifest as it stands, so it must be complete by now. The update runs as a
  // background task; waiting for it makes the returned events the full sequence, with the outcome
  // last.
  std::vector<json> start(const Manifest& m) {
    publish(m);
    EXPECT_TRUE(call_command(testing::UpdateTest::app_, "start-update", start_update_command));
    app_->wait_for_tasks();
    return payloads("update-progress");
  }
  std::string installed_program() const { return testing::read_file(installed() / "bin/pastelo-app"); }
};

TEST_F(SignedLinuxUpdate, InstallsAnImageWhoseStatementTheVendorSigned) {
  auto m = manifest("0.2.0");
  const std::string image = image_bytes();
  serve_image(m, image);
  // Signs the digest of the very bytes being served, the same value that serve_image put into
  // file_hash.
  m["signature"] = vendor_key().sign_release("0.2.0", "linux", testing::sha256_hex_of(image));
  const auto events = start(m);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), progress("completed", 100));
  EXPECT_EQ(installed_program(), testing::version_program("0.2.0"));
  EXPECT_EQ(app_->restarts(), 1);
  // An accepted signature leaves no log line.
  EXPECT_TRUE(log_->matching("Release signature").empty());
}

// One way for a manifest to lack a valid signature. Each row is run twice: with the vendor's key
// configured it must be refused for the given reason, and without a key it must install.
struct Refusal {
  const char* name;
  bool forced;
  // Given the manifest whose file_hash is the served image's, makes it carry what it should.
  std::function<void(SignedLinuxUpdate&, Manifest&)> arrange;
  const char* reason;  // of the log line when the vendor's key is configured
};

// Reads the digest at the moment of the call, so serve_image must have run first.
std::string served_digest(const Manifest& m) { return m["file_hash"]; }

const Refusal REFUSALS[] = {
    {"SignedByAnotherKey", false,
     [](SignedLinuxUpdate&, Manifest& m) {
       m["signature"] = other_key().sign_release("0.2.0", "linux", served_digest(m));
     },
     "invalid"},
    {"StatementForAnotherVersion", false,
     [](SignedLinuxUpdate&, Manifest& m) {
       m["signature"] = vendor_key().sign_release("0.1.9", "linux", served_digest(m));
     },
     "invalid"},
    {"StatementForAnotherPlatform", false,
     [](SignedLinuxUpdate&, Manifest& m) {
       m["signature"] = vendor_key().sign_release("0.2.0", "macos", served_digest(m));
     },
     "invalid"},
    {"SignatureOfTheImageBeforeItWasModified", false,
     [](SignedLinuxUpdate& t, Manifest& m) {
       // The order matters: the signature covers the first image's digest before the second image
       // replaces both the bytes and file_hash. Signing afterwards would produce a valid release.
       m["signature"] = vendor_key().sign_release("0.2.0", "linux", served_digest(m));
       t.serve_image(m, SignedLinuxUpdate::image_bytes("modified"));  // the digest follows, the signature not
     },
     "invalid"},
    {"SignatureUnderTheMacosKey", false,
     [](SignedLinuxUpdate&, Manifest& m) {
       // The signature itself is right for this Linux image; just the field is wrong. The expected
       // reason is therefore "missing", not "invalid".
       m["signature_mac"] = vendor_key().sign_release("0.2.0", "linux", served_digest(m));
     },
     "missing"},
    {"Unsigned", false, [](SignedLinuxUpdate&, Manifest&) {}, "missing"},
    {"UnsignedForced", true, [](SignedLinuxUpdate&, Manifest&) {}, "missing"},
    {"NullSignature", false, [](SignedLinuxUpdate&, Manifest& m) { m["signature"] = nullptr; }, "missing"},
    {"NotBase64", true, [](SignedLinuxUpdate&, Manifest& m) { m["signature"] = "c2lnbmF0dXJl?"; }, "malformed"},
};

class SignedLinuxUpdateRefusal : public SignedLinuxUpdate, public ::testing::WithParamInterface<Refusal> {
 protected:
  // Serves the image before arranging, since the rows sign the digest found in the manifest, and
  // starts last so that their changes are published. A test that needs another key must configure
  // it before calling this.
  std::vector<json> start_case() {
    auto m = manifest("0.2.0", GetParam().forced);
    serve_image(m, image_bytes());
    GetParam().arrange(*this, m);
    return start(m);
  }
};

TEST_P(SignedLinuxUpdateRefusal, DeletesTheImageAndInstallsNothingWithAKeyConfigured) {
  const auto events = start_case();
  // Compares the whole sequence, so no install step may appear between the finished download and
  // the failure. Forced rows expect the same events, which means forcing an update does not bypass
  // the check.
  EXPECT_EQ(events, (std::vector<json>{progress("downloading", 0), progress("downloading", 100),
                                       progress("failed", 0, "更新信息不完整，请联网重试", "update_info_incomplete")}));
  EXPECT_EQ(log_->matching("Release signature rejected"),
            std::vector<std::string>{R"(level=WARN msg="Release signature rejected" version="0.2.0" platform="linux" )"
                                     "reason=" +
                                     std::string(GetParam().reason) + " action=rejected"});
  EXPECT_EQ(installed_program(), testing::version_program("0.1.0"));
  // The one entry is the pastelo folder itself; a staged or backup tree beside it would raise the
  // count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install_root() / "opt"), {}), 1);  // nothing staged
  EXPECT_TRUE(is_empty_folder(download_dir_.path()));  // the image and its folder are gone
  EXPECT_EQ(app_->restarts(), 0);
}

TEST_P(SignedLinuxUpdateRefusal, InstallsAsBeforeWithoutAKeyConfigured) {
  // Replaces the key that SetUp configured. The same rows now have to install, including the
  // malformed and wrongly signed ones, and to log nothing about signatures.
  configure_key("");
  const auto events = start_case();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), progress("completed", 100));
  EXPECT_EQ(installed_program(), testing::version_program("0.2.0"));
  EXPECT_TRUE(log_->matching("Release signature").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SignedLinuxUpdateRefusal, ::testing::ValuesIn(REFUSALS),
                         [](const auto& info) { return std::string(info.param.name); });

// The macOS profile reads `signature_mac`, and refuses before anything is mounted.
class SignedMacosUpdate : public testing::UpdateTest {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once, before programs_ has a value. That is why it is optional, and
    // resetting it in TearDown is harmless when it is still empty.
    if (!testing::FakePrograms::usable()) GTEST_SKIP() << "the fake hdiutil needs a writable /Volumes";
    programs_.emplace();  // its folders outside the test's download folder
    UpdateTest::SetUp();
    auto s = settings();
    s.release_public_key_pem = vendor_key().public_pem;
    use_settings(s);
  }
  void TearDown() override {
    // Undoes SetUp in reverse, so the fake programs outlast the rest of the fixture.
    UpdateTest::TearDown();
    programs_.reset();
  }
  std::vector<json> start(const std::function<void(Manifest&, const std::string& digest)>& sign) {
    auto m = manifest("0.2.0");
    publish_image(m, std::string(1000, 'm'));
    // Runs after publish_image has filled in the digest and before the manifest is published. The
    // digest is passed as a separate string, so the callback can change the manifest freely.
    sign(m, m["file_hash_mac"]);
    publish(m);
    EXPECT_TRUE(call_command(app_, "start-update", start_update_command));
    app_->wait_for_tasks();
    return payloads("update-progress");
  }
  std::optional<testing::FakePrograms> programs_;
};

TEST_F(SignedMacosUpdate, InstallsTheDiskImageSignedUnderSignatureMac) {
  const auto events = start([](Manifest& m, const std::string& digest) {
    // The signed platform is "macos", and the digest comes from file_hash_mac.
    m["signature_mac"] = vendor_key().sign_release("0.2.0", "macos", digest);
  });
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), progress("completed", 100));
  EXPECT_EQ(app_->restarts(), 1);
}

TEST_F(SignedMacosUpdate, RefusesASignatureUnderTheLinuxKeyBeforeMounting) {
  const auto events = start([](Manifest& m, const std::string& digest) {
    // The statement and key are right for macOS and the field name alone is wrong, so this fails
    // if the macOS profile ever falls back to the Linux field.
    m["signature"] = vendor_key().sign_release("0.2.0", "macos", digest);
  });
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), progress("failed", 0, "更新信息不完整，请联网重试", "update_info_incomplete"));
  EXPECT_EQ(log_->matching("reason=missing").size(), 1u);
  // No call to the fake programs shows that the refusal came before the disk image was touched.
  EXPECT_TRUE(programs_->calls().empty());  // nothing mounted
  EXPECT_TRUE(is_empty_folder(download_dir_.path()));
  EXPECT_EQ(app_->restarts(), 0);
}

}  // namespace
}  // namespace pastelo
