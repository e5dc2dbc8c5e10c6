/*
 * Decides by plain text comparison whether a link may be opened, and hands an accepted one to the
 * URL opener. The command trims the url once, then checks and opens that same trimmed text, so the
 * two cannot differ.
 */
#include "commands/links.hpp"

#include <algorithm>

#include "commands/handlers.hpp"
#include "error/codes.hpp"
#include "pastelo/build_settings.hpp"
#include "support/text.hpp"
#include "texts/user_texts.hpp"

namespace pastelo {

std::array<std::string_view, 3> allowed_link_origins() {
  return {build::release_server_origin, build::vendor_site_origin, build::product_page_origin};
}

namespace {

// The cast matters where char is signed: bytes from 0x80 up would be negative, fall below 0x20 and
// get non-ASCII text refused.
bool has_control_character(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

}  // namespace

bool is_allowed_url(std::string_view url, std::span<const std::string_view> origins) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size() || !url.starts_with(scheme)) return false;
  // Raw control characters have no place in a link; browsers drop or re-encode them, so
  // the text checked here and the page opened could differ.
  if (has_control_character(url)) return false;
  for (std::string_view origin : origins) {
    if (url == origin) return true;
    // The slash must come directly after the origin. For an origin ending in a.example, a url
    // continuing with /x passes, while one continuing with .org, :8080 or ?x does not.
    if (url.size() > origin.size() && url.starts_with(origin) && url[origin.size()] == '/') return true;
  }
  return false;
}

bool is_allowed_url(std::string_view url) {
  const auto origins = allowed_link_origins();
  return is_allowed_url(url, origins);
}

Reply<OpenExternalLinkData> open_external_link_command(const CommandCall& call,
                                                       const OpenExternalLinkRequest& request) {
  const std::string_view url = text::trim(request.url);
  if (url.empty()) return call.refuse_saying(ErrorCode::missing_parameter, LINK_EMPTY_TEXT);
  if (!is_allowed_url(url)) return call.refuse_saying(ErrorCode::invalid_parameter, LINK_NOT_ALLOWED_TEXT);
  if (auto opened = call.app()->url_opener().open(url); !opened)
    return call.refuse_saying(ErrorCode::internal_error, LINK_OPEN_FAILED_TEXT, opened.error().text);
  return call.succeed(OpenExternalLinkData{true}, LINK_OPENED_TEXT);
}

}  // namespace pastelo
