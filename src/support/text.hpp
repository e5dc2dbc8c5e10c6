#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pastelo::text {

// Unicode White_Space property (not just ASCII blanks).
bool is_white_space(char32_t code_point);

// Trims Unicode White_Space from both ends of UTF-8 text. Invalid sequences are not white space.
std::string_view trim(std::string_view utf8);

// Splits at runs of Unicode White_Space; empty tokens are dropped.
std::vector<std::string_view> split_white_space(std::string_view utf8);

// Number of Unicode code points; each invalid byte counts as one.
std::size_t count_code_points(std::string_view utf8);

bool is_valid_utf8(std::string_view bytes);

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

std::string to_lower_ascii(std::string_view s);

// "%" and two hexadecimal digits become that byte; any other "%" stays. One pass only:
// "%252e" becomes "%2e", never ".".
std::string percent_decode(std::string_view s);

}  // namespace pastelo::text
