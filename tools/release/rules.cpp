/*
 * Judges the two variable parts of a download URL, the origin and the image file name, and joins
 * them around a fixed folder. Each check stops at the first broken rule with a message quoting the
 * rejected text, and returns an empty Status when the text passes. The join checks nothing itself,
 * so both parts must have passed before its result can be relied on. No state is kept between
 * calls.
 */
#include "rules.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace pastelo::release {

namespace {

bool is_host_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
// The "." admits addresses with an IPv4 tail, such as ::ffff:192.0.2.1.
bool is_ipv6_char(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.'; }

}  // namespace

Status check_origin(std::string_view origin) {
  const std::string shown = "\"" + std::string(origin) + "\"";
  constexpr std::string_view scheme = "https://";
  if (!origin.starts_with(scheme)) return fail("origin " + shown + " does not begin with https://");
  std::string_view rest = origin.substr(scheme.size());
  if (rest.find_first_of("/?#") != std::string_view::npos)
    return fail("origin " + shown + " has a path; give https://host[:port] without a trailing /");
  if (rest.find('@') != std::string_view::npos) return fail("origin " + shown + " names a user");
  std::string_view host = rest;
  std::optional<std::string_view> port;
  // Brackets are handled first because an IPv6 address has colons of its own. "[::1]:8443" gives
  // close 4, inner "::1", and port "8443" from what follows the bracket.
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return fail("origin " + shown + " has an unclosed [");
    host = rest.substr(0, close + 1);
    const std::string_view inner = host.substr(1, host.size() - 2);
    if (inner.empty() || !std::all_of(inner.begin(), inner.end(), is_ipv6_char))
      return fail("origin " + shown + " has an unusable IPv6 address");
    rest.remove_prefix(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return fail("origin " + shown + " is not https://host[:port]");
    if (!rest.empty()) port = rest.substr(1);
  } else {
    if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
    }
    if (host.empty()) return fail("origin " + shown + " has no host");
    if (!std::all_of(host.begin(), host.end(), is_host_char))
      return fail("origin " + shown +
                  " has a host with characters other than a-z, 0-9, \"-\" and \".\" (write it in lower case: the app "
                  "compares it byte for byte)");
  }
  // An absent port is fine, but a bare trailing ":" leaves an empty one, refused below.
  if (port) {
    unsigned number = 0;
    auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), number);
    // The empty test must precede front(). Comparing end refuses "80a", where parsing stops early;
    // the leading zero test refuses both "0" and "0443", keeping one spelling per port.
    if (port->empty() || port->front() == '0' || ec != std::errc{} || end != port->data() + port->size() ||
        number > 65535)
      return fail("origin " + shown + " has an unusable port");
  }
  return {};
}

Status check_image_name(std::string_view name) {
  const auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == '+' || c == '~';
  };
  // Testing for empty first keeps front() valid.
  if (name.empty() || name.front() == '.' || !std::all_of(name.begin(), name.end(), allowed))
    return fail("the image file name \"" + std::string(name) +
                "\" would need escaping in its URL; use letters, digits, \".\", \"_\", \"-\", \"+\" and \"~\" (not "
                "first \".\")");
  return {};
}

std::string download_url_for(std::string_view origin, std::string_view file_name) {
  return std::string(origin) + "/pastelo/" + std::string(file_name);
}

}  // namespace pastelo::release
