// A release as the vendor makes it, taken by the app: package -> manifest (signed) -> check
// over real TLS -> the app's own check and update task install it.
#include <gtest/gtest.h>

#include "command_call.hpp"
#include "commands/update.hpp"
#include "release_tool.hpp"
#include "update/check.hpp"
#include "update_test_env.hpp"

namespace pastelo {
namespace {

using nlohmann::json;
using testing::read_file;
using testing::run_tool;

// Starts each test with version 0.1.0 installed under the fixture's install root. The vendor's
// keys, change notes and build tree stay apart in work_, so the installed copy changes only
// through the app's own update.
class ReleaseRoundTrip : public testing::UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    testing::write_installation(installed(), "0.1.0");
  }
  std::filesystem::path installed() const { return install_root() / "opt/pastelo"; }
  std::string work(const std::string& name) const { return (work_.path() / name).string(); }
  testing::TempDir work_;
};

// The steps depend on their order: keygen writes the vendor.key that manifest signs with and the
// vendor.pub that check and the app verify with, and package must write the image before manifest
// is given its path.
TEST_F(ReleaseRoundTrip, PackagedSignedAndCheckedReleaseIsInstalledByTheApp) {
  // The vendor's side, each step its real command line.
  ASSERT_EQ(run_tool({"keygen", "-o", work("vendor")}).status, 0);
  const auto tree = testing::make_install_tree(work_.path() / "install", "0.2.0");
  // Image and manifest go under the server's root, so the path pastelo/update.json there is also
  // the path in the URL.
  const std::string image = (server_.root() / "pastelo/Pastelo-0.2.0-linux.tar.gz").string();
  std::filesystem::create_directories(server_.root() / "pastelo");
  auto packed = run_tool({"package", tree.string(), "-o", image});
  ASSERT_EQ(packed.status, 0) << packed.output;
  testing::write_file(work("changes.txt"), "Faster brushes\nNew colours\n");
  const std::string manifest = (server_.root() / "pastelo/update.json").string();
  auto written = run_tool({"manifest", "--version", "0.2.0", "--changelog", work("changes.txt"), "--origin",
                           server_.origin(), "--image", "linux=" + image, "--key", work("vendor.key"), "-o", manifest});
  ASSERT_EQ(written.status, 0) << written.output;

  ::setenv("SSL_CERT_FILE", server_.ca_file().c_str(), 1);
  // SSL_CERT_FILE names the test server's CA for this one call and is unset straight after, so the
  // app's side below runs without it.
  auto checked = run_tool({"check", server_.url("/pastelo/update.json"), "--public-key", work("vendor.pub")});
  ::unsetenv("SSL_CERT_FILE");
  ASSERT_EQ(checked.status, 0) << checked.output;

  // The app's side: built with the release key, running the installed 0.1.0.
  auto s = settings();
  s.platform = "linux";
  s.executable_path = (installed() / "bin/pastelo-app").string();
  // This is the public half of the key that signed the manifest; another key would not match the
  // signature.
  s.release_public_key_pem = read_file(work("vendor.pub"));
  use_settings(s);

  auto offer = check_update(app_);
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_TRUE(offer->has_update);
  EXPECT_EQ(offer->version, "0.2.0");
  EXPECT_EQ(offer->changelog, (std::vector<std::string>{"Faster brushes", "New colours"}));

  ASSERT_TRUE(testing::call_command(app_, "start-update", start_update_command));
  // The update runs as a task, so the events and the installed files are settled only after this
  // wait.
  app_->wait_for_tasks();
  const auto events = payloads("update-progress");
  ASSERT_FALSE(events.empty());
  // Only the last event is compared, which leaves the number of progress steps before it free.
  EXPECT_EQ(events.back(), (json{{"progress", 100}, {"status", "completed"}}));
  EXPECT_EQ(read_file(installed() / "bin/pastelo-app"), testing::version_program("0.2.0"));
  EXPECT_EQ(app_->restarted_into(), (installed() / "bin/pastelo-app").string());
  EXPECT_TRUE(log_->matching("Release signature rejected").empty());
}

}  // namespace
}  // namespace pastelo
