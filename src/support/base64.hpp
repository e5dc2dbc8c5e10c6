#pragma once
// Base64 with the standard alphabet and padding (RFC 4648, section 4).
#include <optional>
#include <string>
#include <string_view>

namespace pastelo::base64 {

std::string encode(std::string_view bytes);

// Strict: the standard alphabet, '=' padding to a multiple of four, nothing else (no line
// breaks, no blanks) and no stray bits in the last character; none otherwise. One text has
// one reading.
std::optional<std::string> decode(std::string_view text);

}  // namespace pastelo::base64
