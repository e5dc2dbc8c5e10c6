// keygen: the signing key pair, owner-only and never overwritten; and the build setting
// that embeds the public half (cmake/release_key.cmake), never the private one.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <regex>

#include "release_signing.hpp"
#include "release_tool.hpp"
#include "support/process.hpp"
#include "update/signature.hpp"
#include "update_test_env.hpp"

namespace pastelo {
namespace {

using testing::PrintTo;

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_tool;
using testing::TempDir;

TEST(KeygenTool, WritesAnOwnerOnlyPkcs8PrivateKeyAndItsPublicKey) {
  TempDir dir;
  const auto base = dir.path() / "pastelo-release";
  auto run = run_tool({"keygen", "-o", base.string()});
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string private_pem = read_file(base.string() + ".key");
  const std::string public_pem = read_file(base.string() + ".pub");
  EXPECT_EQ(testing::mode_of(base.string() + ".key"), 0600u);
  EXPECT_TRUE(private_pem.starts_with("-----BEGIN PRIVATE KEY-----\n")) << "PKCS#8, unencrypted";
  EXPECT_TRUE(public_pem.starts_with("-----BEGIN PUBLIC KEY-----\n"));
  EXPECT_EQ(run.output.find("BEGIN"), std::string::npos) << "no key material on the terminal";

  // A pair: what the private key signs, the public key verifies, in the app's own check.
  testing::TestSigningKey pair{private_pem, public_pem};
  const std::string statement = release_statement("1.0.0", "linux", testing::sha256_hex_of("x"));
  EXPECT_TRUE(verify_release_signature(public_pem, statement, pair.sign(statement)));
}

TEST(KeygenTool, NeverOverwritesAKeyOrFollowsALink) {
  TempDir dir;
  const std::string base = (dir.path() / "k").string();
  testing::write_file(dir.path() / "elsewhere", "keep me");
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::vector<std::string> untouched;  // files that must keep their content
  } cases[] = {
      {"ExistingPrivateKey", [&] { testing::write_file(base + ".key", "old key"); }, {base + ".key"}},
      {"ExistingPublicKey", [&] { testing::write_file(base + ".pub", "old pub"); }, {base + ".pub"}},
      {"LinkAtThePrivateKey",
       [&] { fs::create_symlink(dir.path() / "elsewhere", base + ".key"); },
       {(dir.path() / "elsewhere").string()}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* suffix : {".key", ".pub"}) fs::remove(base + suffix);
    c.plant();
    std::vector<std::string> before;
    for (const auto& f : c.untouched) before.push_back(read_file(f));
    auto run = run_tool({"keygen", "-o", base});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("never overwrites"), std::string::npos) << run.output;
    for (std::size_t i = 0; i < c.untouched.size(); ++i) EXPECT_EQ(read_file(c.untouched[i]), before[i]);
    // No half pair is left behind.
    EXPECT_EQ(fs::exists(fs::symlink_status(base + ".key")) + fs::exists(fs::symlink_status(base + ".pub")), 1);
  }
}

// The configure step reads PASTELO_RELEASE_PUBLIC_KEY through cmake/release_key.cmake.
struct KeySettingCase {
  const char* name;
  std::function<std::string(const fs::path& dir)> key_file;  // the value given
  const char* error;                                         // null: accepted, the PEM text embedded
};

class ReleaseKeySetting : public ::testing::TestWithParam<KeySettingCase> {};

TEST_P(ReleaseKeySetting, EmbedsOnlyAnEd25519PublicKey) {
  TempDir dir;
  ASSERT_EQ(run_tool({"keygen", "-o", (dir.path() / "k").string()}).status, 0);
  const fs::path script = dir.path() / "read.cmake";
  testing::write_file(script, "include(" PASTELO_SOURCE_DIR
                              "/cmake/release_key.cmake)\n"
                              "pastelo_release_public_key_pem(\"${KEY}\" pem)\n"
                              "file(WRITE \"${OUT}\" \"${pem}\")\n");
  const std::string key = GetParam().key_file(dir.path());
  const fs::path out = dir.path() / "embedded.txt";
  auto run = run_program({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", PASTELO_CMAKE_COMMAND, "-DKEY=" + key,
                          "-DOUT=" + out.string(), "-P", script.string()},
                         {.capture_output = true});
  ASSERT_TRUE(run) << run.error();
  if (!GetParam().error) {
    ASSERT_TRUE(run->succeeded) << run->output;
    EXPECT_EQ(read_file(out), key.empty() ? "" : read_file(key));
    return;
  }
  EXPECT_FALSE(run->succeeded);
  // CMake wraps its messages: compare with the line breaks and indents made single spaces.
  const std::string message = std::regex_replace(run->output, std::regex("\\s+"), " ");
  EXPECT_NE(message.find(GetParam().error), std::string::npos) << run->output;
  EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseKeySetting,
    ::testing::Values(
        KeySettingCase{"PublicKey", [](const fs::path& d) { return (d / "k.pub").string(); }, nullptr},
        KeySettingCase{"Empty", [](const fs::path&) { return std::string(); }, nullptr},
        KeySettingCase{"PrivateKey", [](const fs::path& d) { return (d / "k.key").string(); }, "holds a private key"},
        KeySettingCase{"MissingFile", [](const fs::path& d) { return (d / "none.pub").string(); }, "is not a file"},
        KeySettingCase{"RsaPublicKey",
                       [](const fs::path& d) {
                         std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> rsa(
                             EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)), EVP_PKEY_free);
                         const auto path = d / "rsa.pub";
                         FILE* f = std::fopen(path.c_str(), "w");
                         PEM_write_PUBKEY(f, rsa.get());
                         std::fclose(f);
                         return path.string();
                       },
                       "is not a PEM Ed25519 public key"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pastelo
