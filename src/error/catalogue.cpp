#include "error/catalogue.hpp"

namespace pastelo {
namespace {

constexpr bool six_digits(std::string_view code) {
  if (code.size() != 6) return false;
  for (char c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

// A code is found by its text, so two rows with one code would hide the second.
constexpr bool codes_are_six_unique_digits() {
  for (std::size_t i = 0; i < ERROR_DEFINITIONS.size(); ++i) {
    if (!six_digits(ERROR_DEFINITIONS[i].code)) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (ERROR_DEFINITIONS[j].code == ERROR_DEFINITIONS[i].code) return false;
  }
  return true;
}
static_assert(codes_are_six_unique_digits(), "every row of PASTELO_ERROR_CODES needs its own six-digit code");

}  // namespace

std::string_view get_error_message(std::string_view code, std::string_view locale) {
  for (const ErrorDefinition& def : ERROR_DEFINITIONS) {
    if (def.code == code) return locale == "zh" ? def.message_zh : def.message_en;
  }
  return "Unknown error";
}

}  // namespace pastelo
