#pragma once
// A small HTTPS client on libcurl: GET only, a total time-out from the start of the
// request to the end of the body, TLS peer and host verification always on, redirects
// followed only to HTTPS, and no request headers of our own (no user agent).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pastelo {

// TLS settings of every client: the CA bundle to trust. Tests point it at their own CA.
struct HttpSettings {
  std::optional<std::string> ca_file;  // else SSL_CERT_FILE / CURL_CA_BUNDLE, else the system store
};

}  // namespace pastelo

namespace pastelo::http {

struct ClientSettings {
  std::chrono::milliseconds total_timeout{5000};
  HttpSettings tls;
};

// The final response's status line and length, known before the first body byte.
struct ResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;
  bool is_success() const { return status >= 200 && status <= 299; }
};

// Where a GET stopped.
enum class FailureStage {
  request,        // before the final response's headers: name lookup, connection, TLS, time-out
  head_refused,   // the head handler refused the response; the error is the handler's
  body,           // while receiving the body: time-out, connection lost, body shorter than announced
  chunk_refused,  // the chunk handler refused a piece of body; the error is the handler's
};
struct Failure {
  FailureStage stage;
  Error error;  // libcurl's text (request, body), or the handler's error as it returned it
};

using HeadHandler = std::function<Status(const ResponseHead&)>;
// Called for each piece of body as it arrives; the view is valid only during the call.
using ChunkHandler = std::function<Status(std::string_view)>;

class Client {
 public:
  // Error text when libcurl cannot be set up or the CA bundle setting is unusable.
  [[nodiscard]] static Result<Client> create(const ClientSettings& settings);

  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // One GET. `on_head` runs once for the final response (after redirects), then `on_chunk`
  // for each piece of body. Not for concurrent use of one Client.
  [[nodiscard]] std::expected<void, Failure> get(std::string_view url, const HeadHandler& on_head,
                                                 const ChunkHandler& on_chunk);

  struct Response {
    ResponseHead head;
    std::string body;
  };
  // The whole body in memory; `accept` may refuse the head (e.g. a status) before the body is
  // read. A body longer than `max_body_bytes` stops the transfer (chunk_refused).
  [[nodiscard]] std::expected<Response, Failure> get_whole(std::string_view url, const HeadHandler& accept = {},
                                                           std::size_t max_body_bytes = SIZE_MAX);

 private:
  struct State;
  explicit Client(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The CA bundle a client uses: the setting, else SSL_CERT_FILE, else CURL_CA_BUNDLE, else
// none (libcurl's built-in default store).
std::optional<std::string> effective_ca_file(const HttpSettings& settings);

}  // namespace pastelo::http
