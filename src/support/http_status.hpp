#pragma once
#include <string>
#include <string_view>

namespace pastelo::http {

// The standard reason phrase of a status code ("Not Found"); empty for a code without one.
std::string_view reason_phrase(long status);

// "404 Not Found"; only the number for a code without a standard phrase.
std::string status_text(long status);

}  // namespace pastelo::http
