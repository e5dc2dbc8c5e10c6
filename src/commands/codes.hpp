#pragma once
// The outcome codes the commands send besides SUCCESS_CODE (error/catalogue.hpp).
#include <string_view>

namespace pastelo {

inline constexpr std::string_view INTERNAL_ERROR_CODE = "000002";
inline constexpr std::string_view MISSING_PARAMETER_CODE = "101002";
inline constexpr std::string_view INVALID_PARAMETER_CODE = "101003";

}  // namespace pastelo
