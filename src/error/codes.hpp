#pragma once
// The outcome codes the back end sends by name. Every code and its messages are in the
// catalogue (error/catalogue.cpp); these are the ones the code refers to.
#include <string_view>

namespace pastelo {

inline constexpr std::string_view SUCCESS_CODE = "000001";
inline constexpr std::string_view INTERNAL_ERROR_CODE = "000002";
inline constexpr std::string_view MISSING_PARAMETER_CODE = "101002";
inline constexpr std::string_view INVALID_PARAMETER_CODE = "101003";

}  // namespace pastelo
