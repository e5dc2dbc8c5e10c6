#pragma once
// Every text the back end shows to the user: envelope messages, "update-progress" errors,
// the tray menu, the folder picker. Chinese, as the product is; the page translates by
// code. Diagnostic lines and error details (English) stay beside the code that writes them.
#include <string_view>

namespace pastelo {

// Window and tray.
inline constexpr std::string_view WINDOW_TITLE_TEXT = "pastelo-app";
inline constexpr std::string_view TRAY_TOOLTIP_TEXT = "Pastelo";
inline constexpr std::string_view TRAY_SHOW_TEXT = "显示主窗口";
inline constexpr std::string_view TRAY_HIDE_TEXT = "隐藏主窗口";
inline constexpr std::string_view TRAY_QUIT_TEXT = "退出";

// Settings and configuration commands.
inline constexpr std::string_view FOLDER_PICKER_TITLE_TEXT = "选择保存位置";
inline constexpr std::string_view FOLDER_SELECTED_TEXT = "已选择保存位置";
inline constexpr std::string_view SAVE_PATH_MISSING_TEXT = "请先选择保存路径";
inline constexpr std::string_view SAVE_PATH_UPDATED_TEXT = "保存路径已更新";
inline constexpr std::string_view CONFIG_LOADED_TEXT = "配置加载成功";
inline constexpr std::string_view CONFIG_LOAD_FAILED_TEXT = "加载配置失败";
inline constexpr std::string_view CONFIG_SAVED_TEXT = "配置保存成功";
inline constexpr std::string_view CONFIG_EXISTING_LOAD_FAILED_TEXT = "加载现有配置失败";
inline constexpr std::string_view CONFIG_SAVE_FAILED_TEXT = "保存配置失败";
inline constexpr std::string_view LOCALE_UNSUPPORTED_TEXT = "不支持的语言";

// Links.
inline constexpr std::string_view LINK_OPENED_TEXT = "已打开链接";
inline constexpr std::string_view LINK_EMPTY_TEXT = "链接为空，无法打开";
inline constexpr std::string_view LINK_NOT_ALLOWED_TEXT = "该链接不受支持，已阻止打开";
inline constexpr std::string_view LINK_OPEN_FAILED_TEXT = "打开链接失败，请稍后再试";

// Updates.
inline constexpr std::string_view UPDATE_STARTED_TEXT = "已开始下载更新";
inline constexpr std::string_view ALREADY_UP_TO_DATE_TEXT = "当前已是最新版本";
inline constexpr std::string_view DOWNLOAD_URL_UNTRUSTED_TEXT = "更新下载地址不受信任";
inline constexpr std::string_view UPDATE_CHECK_FAILED_TEXT = "更新检查失败，请稍后再试";
inline constexpr std::string_view UPDATE_INFO_INCOMPLETE_TEXT = "更新信息不完整，请联网重试";
inline constexpr std::string_view PACKAGE_VERIFICATION_FAILED_TEXT = "安装包校验失败，文件可能已损坏，请重新下载";

}  // namespace pastelo
