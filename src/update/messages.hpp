#pragma once
// Texts of the update subsystem shown to the user (through events and envelopes).
#include <string_view>

namespace pastelo {

inline constexpr std::string_view UPDATE_INFO_INCOMPLETE_TEXT = "更新信息不完整，请联网重试";
inline constexpr std::string_view PACKAGE_VERIFICATION_FAILED_TEXT = "安装包校验失败，文件可能已损坏，请重新下载";
inline constexpr std::string_view UPDATE_CHECK_FAILED_TEXT = "更新检查失败，请稍后再试";

}  // namespace pastelo
