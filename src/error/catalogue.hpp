#pragma once
#include <array>
#include <string_view>

#include "error/codes.hpp"

namespace pastelo {

struct ErrorDefinition {
  std::string_view code;
  std::string_view name;
  std::string_view message_zh;
  std::string_view message_en;
  std::string_view category;
  int http_status;
};

extern const std::array<ErrorDefinition, 39> ERROR_DEFINITIONS;

// message_zh when locale is exactly "zh", message_en otherwise; "Unknown error" when the
// code (compared byte for byte) is not in the catalogue.
std::string_view get_error_message(std::string_view code, std::string_view locale);

}  // namespace pastelo
