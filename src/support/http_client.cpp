/*
 * Performs HTTPS GETs over a reused libcurl handle and streams each response to the caller's
 * handlers. libcurl feeds header lines to on_header, which gathers them in a Transfer and delivers
 * the head when the final block ends; on_body then passes on the chunks. A handler's refusal is
 * kept in the Transfer, stops libcurl and becomes the result of get. get_whole builds on get and
 * collects a bounded body. Successive calls share the handle and error buffer in State, so a
 * Client must not run two at once.
 */
#include "support/http_client.hpp"

#include <curl/curl.h>

#include <charconv>
#include <cstdlib>
#include <mutex>

#include "support/owned.hpp"
#include "support/text.hpp"

namespace pastelo::http {

namespace {

// The global setup is attempted once per process, even with several threads calling; a failure is
// remembered and not retried.
bool curl_ready() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// With a Location header, these are the statuses whose head is skipped because another response
// follows. 304 is absent: it is a final answer.
bool is_followed_redirect(long status) {
  return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one GET collects while libcurl runs its callbacks.
struct Transfer {
  CURL* curl = nullptr;
  const HeadHandler* on_head = nullptr;
  const ChunkHandler* on_chunk = nullptr;
  // Headers of the response block being read.
  bool location_seen = false;
  bool chunked = false;
  std::optional<std::uint64_t> content_length;
  // Unlike the fields above, this survives start_block: get uses it to tell a failed request from
  // a failed body.
  bool head_delivered = false;
  std::optional<Failure> refused;

  // One GET may bring several header blocks, for interim answers and redirects. Clearing at each
  // status line keeps a redirect's Content-Length from being reported for the final response.
  void start_block() {
    location_seen = false;
    chunked = false;
    content_length.reset();
  }

  // Returns false when the head handler refused the response.
  bool deliver_head(long status) {
    head_delivered = true;
    // Chunked framing overrides Content-Length in HTTP, so the length is reported as unknown when
    // both are present.
    ResponseHead head{status, chunked ? std::nullopt : content_length};
    if (on_head && *on_head) {
      if (auto ok = (*on_head)(head); !ok) {
        refused = Failure{FailureStage::head_refused, std::move(ok.error())};
        return false;
      }
    }
    return true;
  }

  // Takes one line at a time; a line without a colon is ignored, and names are compared in lower
  // case because HTTP header names ignore case.
  void read_header_line(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      start_block();
      return;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    auto name = text::to_lower_ascii(trim_ascii(line.substr(0, colon)));
    auto value = trim_ascii(line.substr(colon + 1));
    if (name == "location") {
      location_seen = true;
    } else if (name == "content-length") {
      std::uint64_t n = 0;
      // The whole value must be a number that fits: "12abc", "12, 12", "-1" or an overflow leaves
      // the length unknown, and also drops one read from an earlier line of the block.
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec == std::errc{} && end == value.data() + value.size() && !value.empty())
        content_length = n;
      else
        content_length.reset();
    } else if (name == "transfer-encoding") {
      if (text::to_lower_ascii(value).find("chunked") != std::string::npos) chunked = true;
    }
  }
};

// libcurl passes each header line with its line end, and the blank line closing a block trims to
// nothing. Returning anything other than n makes libcurl abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (trim_ascii(line).empty()) {
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status <= 199) return n;                   // interim answer
    if (is_followed_redirect(status) && t.location_seen) return n;  // libcurl follows it
    if (!t.deliver_head(status)) return 0;
    return n;
  }
  t.read_header_line(line);
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Ensures that the head handler has seen the status before the first body byte is handed on.
  if (!t.head_delivered) {
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (!t.deliver_head(status)) return 0;
  }
  if (t.on_chunk && *t.on_chunk) {
    // The view points into libcurl's buffer and is valid only during this call, so a handler must
    // copy what it wants to keep.
    if (auto ok = (*t.on_chunk)(std::string_view(data, n)); !ok) {
      t.refused = Failure{FailureStage::chunk_refused, std::move(ok.error())};
      return 0;
    }
  }
  return n;
}

}  // namespace

// The explicit setting wins, then SSL_CERT_FILE, then CURL_CA_BUNDLE. Empty values count as unset,
// and with no result libcurl keeps its default trust store.
std::optional<std::string> effective_ca_file(const HttpSettings& settings) {
  if (settings.ca_file && !settings.ca_file->empty()) return settings.ca_file;
  for (const char* name : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"}) {
    if (const char* v = std::getenv(name); v && *v) return std::string(v);
  }
  return std::nullopt;
}

// Lives on the heap, so the handle and the error buffer keep their addresses when a Client is
// moved.
struct Client::State {
  Owned<CURL, curl_easy_cleanup> curl;
  ClientSettings settings;
  std::optional<std::string> ca_file;
  char error_buffer[CURL_ERROR_SIZE] = {};
};

Client::Client(std::unique_ptr<State> state) : state_(std::move(state)) {}
// A moved-from Client has no State left, and get would dereference a null pointer.
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
// Defined after State because unique_ptr needs the complete type to delete it.
Client::~Client() = default;

Result<Client> Client::create(const ClientSettings& settings) {
  if (!curl_ready()) return fail("libcurl could not be initialised");
  auto state = std::make_unique<State>();
  state->curl.reset(curl_easy_init());
  if (!state->curl) return fail("libcurl could not create a transfer handle");
  state->settings = settings;
  // Resolved once here; later changes to the environment do not affect this client.
  state->ca_file = effective_ca_file(settings.tls);
  return Client(std::move(state));
}

// An HTTP status such as 404 is not a failure by itself: its body is streamed like any other
// unless on_head refuses it.
std::expected<void, Failure> Client::get(std::string_view url, const HeadHandler& on_head,
                                         const ChunkHandler& on_chunk) {
  CURL* curl = state_->curl.get();
  // Drops the previous call's options, including pointers to its finished Transfer, but keeps open
  // connections for reuse.
  curl_easy_reset(curl);
  // Emptied so that a message from an earlier transfer is not reported for this one.
  state_->error_buffer[0] = '\0';

  Transfer transfer;
  transfer.curl = curl;
  transfer.on_head = &on_head;
  transfer.on_chunk = &on_chunk;

  const std::string url_text(url);
  // libcurl reads a timeout of 0 as no limit, so zero or negative values are turned into 1 ms
  // below.
  const long timeout_ms = static_cast<long>(state_->settings.total_timeout.count());
  bool set_ok = true;
  // Remembers any failure, so a single check after the last option covers them all.
  auto set = [&](CURLcode code) { set_ok = set_ok && code == CURLE_OK; };
  set(curl_easy_setopt(curl, CURLOPT_URL, url_text.c_str()));
  set(curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L));
  set(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, state_->error_buffer));
  set(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms > 0 ? timeout_ms : 1L));
  // Verification is never switched off; these restate libcurl's defaults on purpose.
  set(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L));
  if (state_->ca_file) set(curl_easy_setopt(curl, CURLOPT_CAINFO, state_->ca_file->c_str()));
  set(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https"));
  set(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
  set(curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L));
  // A proxy's CONNECT answer is not the server's response.
  set(curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  set(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header));
  set(curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer));
  set(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body));
  set(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer));
  if (!set_ok) return std::unexpected(Failure{FailureStage::request, {{}, 0, "libcurl refused a transfer option"}});

  // The callbacks run inside this call, so the pointers to local objects given above stay valid
  // for as long as libcurl uses them.
  const CURLcode code = curl_easy_perform(curl);
  // Checked before `code`, since an aborted callback shows up there only as a general write error
  // that would hide the handler's own reason.
  if (transfer.refused) return std::unexpected(std::move(*transfer.refused));
  if (code != CURLE_OK) {
    std::string text = state_->error_buffer[0] ? std::string(state_->error_buffer) : curl_easy_strerror(code);
    return std::unexpected(
        Failure{transfer.head_delivered ? FailureStage::body : FailureStage::request, {{}, 0, std::move(text)}});
  }
  // Covers a transfer that succeeded without either callback delivering a head, so the head
  // handler still gets to judge the status.
  if (!transfer.head_delivered) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (!transfer.deliver_head(status)) return std::unexpected(std::move(*transfer.refused));
  }
  return {};
}

// An empty `accept` takes any status. On failure the part of the body already collected is
// discarded with `response`.
std::expected<Client::Response, Failure> Client::get_whole(std::string_view url, const HeadHandler& accept,
                                                           std::size_t max_body_bytes) {
  Response response;
  HeadHandler on_head = [&](const ResponseHead& head) -> Status {
    response.head = head;
    return accept ? accept(head) : Status{};
  };
  ChunkHandler on_chunk = [&](std::string_view chunk) -> Status {
    // The body never exceeds the limit, so the subtraction cannot wrap, whereas adding the sizes
    // might. With a limit of 10 and 8 bytes held, a chunk of 2 fits and one of 3 is refused whole.
    if (chunk.size() > max_body_bytes - response.body.size())
      return fail("body larger than " + std::to_string(max_body_bytes) + " bytes");
    response.body.append(chunk);
    return {};
  };
  if (auto ok = get(url, on_head, on_chunk); !ok) return std::unexpected(std::move(ok.error()));
  return response;
}

}  // namespace pastelo::http
