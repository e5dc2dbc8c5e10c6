#pragma once
// What a release must look like for the app to take it, beyond what its own code checks.
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pastelo::release {

// "https://host" or "https://host:port": lower-case host name or [IPv6] address, no path,
// no trailing "/", no user, query or fragment. The app compares download URLs with its
// origin byte for byte, so one spelling only.
[[nodiscard]] Status check_origin(std::string_view origin);

// The file name of an image as it appears in its URL: letters, digits, ".", "_", "-", "+",
// "~", not starting with ".". Anything else would need escaping, and the app names its
// download after the URL as written.
[[nodiscard]] Status check_image_name(std::string_view name);

// ORIGIN/pastelo/NAME
std::string download_url_for(std::string_view origin, std::string_view file_name);

}  // namespace pastelo::release
