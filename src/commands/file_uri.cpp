/*
 * Takes a file URI apart in the order scheme, host, path, and decodes the path last, so that an
 * escaped delimiter is not mistaken for a real one.
 */
#include "commands/file_uri.hpp"

#include <optional>

#include "support/text.hpp"

namespace pastelo {
namespace {

std::string shown(std::string_view uri) { return text::to_valid_utf8(uri); }

}  // namespace

Result<std::string> file_uri_to_path(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || text::to_lower_ascii(uri.substr(0, colon)) != "file")
    return fail("Selected location is not a file URI: " + shown(uri));

  std::string_view rest = uri.substr(colon + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto authority_end = rest.find_first_of("/?#");
    const std::string_view host = rest.substr(0, authority_end);
    if (!host.empty() && text::to_lower_ascii(host) != "localhost")
      return fail("Selected location is not on this computer (host \"" + shown(host) + "\"): " + shown(uri));
    rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
  }

  // With /a%3Fb?x=1 left, the path is /a%3Fb, which decodes to /a?b; decoding first would cut it
  // to /a.
  std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  if (path.empty()) path = "/";
  if (path.front() != '/') return fail("Selected location has no absolute path: " + shown(uri));

  std::string decoded = text::percent_decode(path);
  // Tested after decoding, because %00 becomes a NUL only there.
  if (decoded.find('\0') != std::string::npos) return fail("Selected location contains a NUL byte: " + shown(uri));
  return decoded;
}

}  // namespace pastelo
