#pragma once
// Links the page may open in the browser: only the vendor's own HTTPS origins.
#include <array>
#include <span>
#include <string_view>

namespace pastelo {

// The release server, the vendor's main site and the product page, in this order, from
// the build settings.
std::array<std::string_view, 3> allowed_link_origins();

// True when `url` is an allowed origin itself or starts with one followed by "/", compared
// byte for byte without parsing. Any ASCII control character anywhere refuses the link.
bool is_allowed_url(std::string_view url);
bool is_allowed_url(std::string_view url, std::span<const std::string_view> origins);

// open_external_link (body in commands/handlers.hpp) runs on the worker pool: it trims the
// url, checks it and starts the opener with it; success means started.

}  // namespace pastelo
