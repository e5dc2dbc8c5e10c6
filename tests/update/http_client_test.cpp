// The libcurl wrapper against the real TLS test server.
#include <gtest/gtest.h>

#include "update_test_env.hpp"

#include "support/http_client.hpp"
#include "test_release_server.hpp"

namespace pastelo {
namespace {

using testing::PrintTo;

using testing::TestReleaseServer;

// Gives each test its own server and a client that trusts that server's certificate through its CA
// file. A test first puts content or faults on a path, then asks for it.
class HttpClientTest : public ::testing::Test {
 protected:
  TestReleaseServer server;
  http::ClientSettings settings(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    return {timeout, HttpSettings{server.ca_file()}};
  }
  // Makes a new client for each request, so no connection or setting carries over. The check is
  // EXPECT_TRUE because the ASSERT macros work only in functions that return void.
  std::expected<http::Client::Response, http::Failure> get(
      const std::string& path, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto client = http::Client::create(settings(timeout));
    EXPECT_TRUE(client);
    return client->get_whole(server.url(path));
  }
};

TEST_F(HttpClientTest, ReadsStatusLengthAndBody) {
  server.put("/a.txt", "hello");
  auto r = get("/a.txt");
  ASSERT_TRUE(r) << r.error().error.text;
  EXPECT_EQ(r->head.status, 200);
  EXPECT_EQ(r->head.content_length, 5u);
  EXPECT_EQ(r->body, "hello");
}

// A chunked answer carries no Content-Length. The length must then be absent rather than 0, so
// that a caller can tell an unknown size from an empty body.
TEST_F(HttpClientTest, ReportsChunkedAnswersWithoutLength) {
  server.put("/a.txt", std::string(5000, 'x'));
  server.set_fault("/a.txt", "chunked,chunk=1000");
  auto r = get("/a.txt");
  ASSERT_TRUE(r) << r.error().error.text;
  EXPECT_EQ(r->head.content_length, std::nullopt);
  EXPECT_EQ(r->body.size(), 5000u);
}

// An HTTP error status is still a completed exchange: the result holds a response, and the caller
// has to ask is_success().
TEST_F(HttpClientTest, GivesErrorStatusesToTheHeadHandler) {
  server.set_fault("/x", "status=503");
  auto r = get("/x");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->head.status, 503);
  EXPECT_FALSE(r->head.is_success());
}

// The pauses keep the server's three writes apart. Seeing 300, 300 and 400 again shows that the
// client passes data on as it comes instead of collecting it.
TEST_F(HttpClientTest, StreamsChunksAsTheyArrive) {
  server.put("/img", std::string(1000, 'x'));
  server.set_fault("/img", "chunks=300/300/400,pause=30");
  auto client = http::Client::create(settings());
  std::vector<std::size_t> sizes;
  auto r = client->get(
      server.url("/img"), [](const http::ResponseHead&) -> Status { return {}; },
      [&](std::string_view chunk) -> Status {
        sizes.push_back(chunk.size());
        return {};
      });
  ASSERT_TRUE(r) << r.error().error.text;
  EXPECT_EQ(sizes, (std::vector<std::size_t>{300, 300, 400}));
}

// An error returned by the head handler ends the transfer before the body handler runs. Its text
// comes back unchanged, and the stage head_refused sets it apart from a network failure.
TEST_F(HttpClientTest, StopsWhenTheHeadHandlerRefuses) {
  server.put("/img", std::string(100000, 'x'));
  auto client = http::Client::create(settings());
  bool body_seen = false;
  auto r = client->get(
      server.url("/img"), [](const http::ResponseHead&) -> Status { return fail("no thanks"); },
      [&](std::string_view) -> Status {
        body_seen = true;
        return {};
      });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, http::FailureStage::head_refused);
  EXPECT_EQ(r.error().error.text, "no thanks");
  EXPECT_FALSE(body_seen);
}

TEST_F(HttpClientTest, FollowsRedirectsToHttpsOnly) {
  server.put("/target", "moved here");
  server.set_fault("/to-https", "redirect=" + server.url("/target"));
  auto followed = get("/to-https");
  ASSERT_TRUE(followed) << followed.error().error.text;
  EXPECT_EQ(followed->body, "moved here");

  // The text after the last ":" of the origin is the port, so this redirect leads to the same port
  // and path as the good one but with plain http.
  server.set_fault("/to-http",
                   "redirect=http://127.0.0.1:" + server.origin().substr(server.origin().rfind(':') + 1) + "/target");
  auto refused = get("/to-http");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().stage, http::FailureStage::request);
}

struct FailureCase {
  const char* name;
  const char* fault;
  http::FailureStage stage;
  // Looked for inside the error text, as the rest of the wording is libcurl's.
  const char* text_part;
};

class HttpClientFailure : public HttpClientTest, public ::testing::WithParamInterface<FailureCase> {};

// The stage tells how far the exchange came: "hang" sends no head, so it fails as request, while
// the other three fail after the head, as body.
TEST_P(HttpClientFailure, NamesTheStage) {
  server.put("/img", std::string(200000, 'x'));
  server.set_fault("/img", GetParam().fault);
  // The limit covers the whole transfer, not just silence. SlowBody keeps sending 1000 bytes every
  // 300 ms, yet 200000 bytes would take 200 such pieces, so it runs out of time at 800 ms.
  auto r = get("/img", std::chrono::milliseconds(800));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, GetParam().stage);
  EXPECT_NE(r.error().error.text.find(GetParam().text_part), std::string::npos) << r.error().error.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpClientFailure,
    ::testing::Values(FailureCase{"LateAnswer", "hang", http::FailureStage::request, "timed out"},
                      FailureCase{"SlowBody", "chunk=1000,pause=300", http::FailureStage::body, "timed out"},
                      FailureCase{"StallMidBody", "stall-after=1000", http::FailureStage::body, "timed out"},
                      FailureCase{"ShortBody", "close-after=1000", http::FailureStage::body, "transfer closed"}),
    [](const auto& info) { return std::string(info.param.name); });

// Tries a named bundle without the test certificate, then no setting at all. Both must fail during
// the TLS handshake.
TEST_F(HttpClientTest, RefusesAnUntrustedCertificate) {
  server.put("/a.txt", "hello");
  for (std::optional<std::string> ca :
       {std::optional<std::string>("/etc/ssl/certs/ca-certificates.crt"), std::optional<std::string>()}) {
    auto client = http::Client::create({std::chrono::seconds(5), HttpSettings{ca}});
    // No setting: the environment's bundle (or the system store) applies, which lacks the test certificate.
    auto r = client->get_whole(server.url("/a.txt"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().stage, http::FailureStage::request);
    EXPECT_NE(r.error().error.text.find("certificate"), std::string::npos) << r.error().error.text;
  }
  // The count stays 0 because the handshake fails before any request is sent.
  EXPECT_EQ(server.request_count("/a.txt"), 0);
}

TEST_F(HttpClientTest, TakesTheCaBundleFromTheEnvironmentWhenNotSet) {
  server.put("/a.txt", "hello");
  const char* before = std::getenv("SSL_CERT_FILE");
  // Copied into a string because the pointer from getenv may become invalid once setenv changes
  // the variable.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);
  auto client = http::Client::create({std::chrono::seconds(5), HttpSettings{}});
  auto r = client->get_whole(server.url("/a.txt"));
  // The environment belongs to the whole process, so it is put back before the ASSERT below, which
  // could leave the test early.
  if (saved)
    ::setenv("SSL_CERT_FILE", saved->c_str(), 1);
  else
    ::unsetenv("SSL_CERT_FILE");
  ASSERT_TRUE(r) << r.error().error.text;
  EXPECT_EQ(r->body, "hello");
}

// A plain http URL given directly fails at the same stage as a redirect to one.
TEST_F(HttpClientTest, RefusesPlainHttpUrls) {
  auto client = http::Client::create(settings());
  auto r = client->get_whole("http://127.0.0.1:1/x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, http::FailureStage::request);
}

}  // namespace
}  // namespace pastelo
