// serve's server (the one `pastelo-release serve` runs): what its access log writes, the
// paths it refuses, and that clients which send nothing, or next to nothing, do not keep
// it from answering everyone else.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "release/release_server.hpp"
#include "support/http_client.hpp"
#include "test_release_server.hpp"
#include "update_test_env.hpp"

namespace pastelo {
namespace {

using testing::TempDir;

class Serve : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_file(root_.path() / "pastelo/update.json", R"({"version":"0.2.0"})");
    release::ReleaseServerOptions options;
    options.root = root_.path();
    options.cert_file = testing::test_certificate().cert_file;
    options.key_file = testing::test_certificate().key_file;
    options.access_log = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      log_.push_back(line);
    };
    server_ = std::make_unique<release::ReleaseServer>(options);
    std::string why;
    auto port = server_->start(&why);
    ASSERT_TRUE(port) << why;
    port_ = *port;
  }
  void TearDown() override { server_.reset(); }

  // One GET over TLS; the status, or 0 when no answer came within `limit`.
  long get(const std::string& path, std::string* body = nullptr,
           std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto client = http::Client::create({limit, {testing::test_certificate().cert_file.string()}});
    EXPECT_TRUE(client) << client.error();
    if (!client) return 0;
    auto answer = client->get_whole("https://127.0.0.1:" + std::to_string(port_) + path);
    if (!answer) return 0;
    if (body) *body = answer->body;
    return answer->head.status;
  }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // A TCP connection to the server, connected (or still connecting when `wait` is false).
  int connect_raw(bool wait) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    EXPECT_TRUE(rc == 0 || errno == EINPROGRESS) << std::strerror(errno);
    return fd;
  }

  TempDir root_;
  std::unique_ptr<release::ReleaseServer> server_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> log_;
};

// A request path is the client's text: written raw it could forge log lines or send a
// terminal escape sequences. Bytes outside printable ASCII (and the backslash) go as \xHH.
TEST_F(Serve, LogsEachRequestOnOneLineWithItsPathEscaped) {
  std::string body;
  EXPECT_EQ(get("/pastelo/update.json", &body), 200);
  EXPECT_EQ(body, R"({"version":"0.2.0"})");
  EXPECT_EQ(get("/pastelo/a%0Alevel=ERROR%20forged"), 404);
  EXPECT_EQ(get("/pastelo/%1B%5B31mred%5Cx"), 404);
  EXPECT_EQ(get("/pastelo/%E7%94%BB"), 404);
  EXPECT_TRUE(testing::eventually(std::chrono::seconds(30), [&] { return log().size() == 4; }));
  EXPECT_EQ(log(),
            (std::vector<std::string>{"GET /pastelo/update.json 200", "GET /pastelo/a\\x0alevel=ERROR\\x20forged 404",
                                      "GET /pastelo/\\x1b[31mred\\x5cx 404", "GET /pastelo/\\xe7\\x94\\xbb 404"}));
}

// A NUL would cut the path short when the file is opened: update.json%00.png is not update.json.
TEST_F(Serve, RefusesANulInThePath) {
  std::string body;
  EXPECT_EQ(get("/pastelo/update.json%00.png", &body), 400);
  EXPECT_EQ(body.find("0.2.0"), std::string::npos) << body;
  EXPECT_TRUE(testing::eventually(std::chrono::seconds(30), [&] { return log().size() == 1; }));
  EXPECT_EQ(log(), std::vector<std::string>{"GET /pastelo/update.json\\x00.png 400"});
}

// Eight clients that send their first bytes one at a time, and three hundred that connect
// and send nothing: a ninth client still gets its answer.
TEST_F(Serve, AnswersWhileOtherClientsTrickleOrIdle) {
  std::vector<int> trickling;
  for (int i = 0; i < 8; ++i) trickling.push_back(connect_raw(true));
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    // A TLS record header announcing 512 bytes, then the rest one byte at a time.
    const std::string start("\x16\x03\x01\x02\x00", 5);
    for (std::size_t sent = 0; !stop.load(); ++sent) {
      for (int fd : trickling) (void)!::send(fd, sent < start.size() ? &start[sent] : "\0", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(sent < start.size() ? 0 : 500));
    }
  });
  std::vector<int> idle;
  for (int i = 0; i < 300; ++i) idle.push_back(connect_raw(false));

  std::string body;
  const long status = get("/pastelo/update.json", &body);
  stop = true;
  trickle.join();
  for (int fd : trickling) ::close(fd);
  for (int fd : idle) ::close(fd);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, R"({"version":"0.2.0"})");
}

}  // namespace
}  // namespace pastelo
