#pragma once
// Who may reach the bridge and what the page may load: only the app's own origin.
#include <string_view>

namespace pastelo::bridge {

inline constexpr const char* APP_SCHEME = "app";
inline constexpr std::string_view APP_ORIGIN_PREFIX = "app://localhost/";
inline constexpr const char* ENTRY_URL = "app://localhost/";
inline constexpr const char* USER_SCRIPT_ALLOW_LIST = "app://localhost/*";
inline constexpr const char* MESSAGE_HANDLER = "pastelo";

// Foreign frames and scripts stay out; inline styles and data: pictures are what a bundled
// React page uses, none of them runs code.
inline constexpr const char* CONTENT_SECURITY_POLICY =
    "default-src 'self'; frame-src 'self'; img-src 'self' data:; font-src 'self' data:; "
    "style-src 'self' 'unsafe-inline'; object-src 'none'; base-uri 'self'; form-action 'self'";

// Navigations (top frame or sub-frame) the web view lets through.
inline bool is_allowed_navigation(std::string_view uri) {
  return uri.starts_with(APP_ORIGIN_PREFIX) || uri == "about:blank";
}

}  // namespace pastelo::bridge
