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
  CodeUse use;
  std::string_view page_text_key;  // empty: the page shows its fallback text
};

// The catalogue, in the order of PASTELO_ERROR_CODES; ERROR_DEFINITIONS[i] is the row of
// the ErrorCode with value i.
inline constexpr std::array ERROR_DEFINITIONS{
#define PASTELO_ERROR_DEFINITION(id, code, name, category, http_status, use, page_text_key, message_zh, message_en) \
  ErrorDefinition{code, name, message_zh, message_en, category, http_status, CodeUse::use, page_text_key},
    PASTELO_ERROR_CODES(PASTELO_ERROR_DEFINITION)
#undef PASTELO_ERROR_DEFINITION
};

constexpr const ErrorDefinition& definition_of(ErrorCode id) { return ERROR_DEFINITIONS[static_cast<std::size_t>(id)]; }

// message_zh when locale is exactly "zh", message_en otherwise; "Unknown error" when the
// code (compared byte for byte) is not in the catalogue.
std::string_view get_error_message(std::string_view code, std::string_view locale);

}  // namespace pastelo
