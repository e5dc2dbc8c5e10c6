#pragma once
// Every text the back end shows to the user: envelope messages, "update-progress" errors,
// the tray menu, the folder picker — each in both languages of the page, said in the
// language the user reads (language.hpp). Diagnostic lines and error details (the "err" of
// an envelope) are English and stay beside the code that writes them.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "texts/language.hpp"

namespace pastelo {

// A text in both languages; {0}, {1}… stand for its arguments (a language may leave one
// out). `reason`: the word the wire carries beside the text where the page must tell this
// case apart — never the text itself, which the page would have to match.
struct UserText {
  std::string_view zh;
  std::string_view en;
  std::string_view reason = {};
  constexpr std::string_view in(Language language) const { return language == Language::zh_CN ? zh : en; }
};

// The text in `language` with {N} replaced by args[N] (a placeholder without an argument
// stays as written).
std::string render(const UserText& text, Language language, const std::vector<std::string>& args = {});

// The words of `reason`, every one the wire may carry.
inline constexpr std::string_view UPDATE_INFO_INCOMPLETE_REASON = "update_info_incomplete";
inline constexpr std::string_view FAILURE_REASONS[] = {UPDATE_INFO_INCOMPLETE_REASON};

// Window and tray.
inline constexpr std::string_view WINDOW_TITLE_TEXT = "pastelo-app";
inline constexpr std::string_view TRAY_TOOLTIP_TEXT = "Pastelo";
inline constexpr UserText TRAY_SHOW_TEXT{"显示主窗口", "Show main window"};
inline constexpr UserText TRAY_HIDE_TEXT{"隐藏主窗口", "Hide main window"};
inline constexpr UserText TRAY_QUIT_TEXT{"退出", "Quit"};

// Settings and configuration commands.
inline constexpr UserText FOLDER_PICKER_TITLE_TEXT{"选择保存位置", "Choose save location"};
inline constexpr UserText FOLDER_SELECTED_TEXT{"已选择保存位置", "Save location selected"};
inline constexpr UserText SAVE_PATH_MISSING_TEXT{"请先选择保存路径", "Please choose a save location first"};
inline constexpr UserText SAVE_PATH_UPDATED_TEXT{"保存路径已更新", "Save location updated"};
inline constexpr UserText CONFIG_LOADED_TEXT{"配置加载成功", "Settings loaded"};
inline constexpr UserText CONFIG_LOAD_FAILED_TEXT{"加载配置失败", "Failed to load settings"};
inline constexpr UserText CONFIG_SAVED_TEXT{"配置保存成功", "Settings saved"};
inline constexpr UserText CONFIG_EXISTING_LOAD_FAILED_TEXT{"加载现有配置失败", "Failed to load the current settings"};
inline constexpr UserText CONFIG_SAVE_FAILED_TEXT{"保存配置失败", "Failed to save settings"};
inline constexpr UserText LOCALE_UNSUPPORTED_TEXT{"不支持的语言", "Unsupported language"};

// Links.
inline constexpr UserText LINK_OPENED_TEXT{"已打开链接", "Link opened"};
inline constexpr UserText LINK_EMPTY_TEXT{"链接为空，无法打开", "The link is empty and cannot be opened"};
inline constexpr UserText LINK_NOT_ALLOWED_TEXT{"该链接不受支持，已阻止打开", "This link is not supported and was blocked"};
inline constexpr UserText LINK_OPEN_FAILED_TEXT{"打开链接失败，请稍后再试", "Failed to open the link. Please try again later."};

// Updates: the command's answers.
inline constexpr UserText UPDATE_STARTED_TEXT{"已开始下载更新", "Update download started"};
inline constexpr UserText ALREADY_UP_TO_DATE_TEXT{"当前已是最新版本", "You're up to date"};
inline constexpr UserText DOWNLOAD_URL_UNTRUSTED_TEXT{"更新下载地址不受信任", "The update's download address is not trusted"};
inline constexpr UserText UPDATE_CHECK_FAILED_TEXT{"更新检查失败，请稍后再试", "Update check failed. Please try again."};
inline constexpr UserText UPDATE_INFO_INCOMPLETE_TEXT{"更新信息不完整，请联网重试",
                                                      "Update metadata is incomplete. Please retry while online.",
                                                      UPDATE_INFO_INCOMPLETE_REASON};

// Updates: why the update task stopped ("update-progress" "failed"). The task's failures
// are error texts (English, or one of the two Chinese texts below) that also go into its
// log line; update_failure_for_user says them in the user's language.
inline constexpr UserText PACKAGE_VERIFICATION_FAILED_TEXT{
    "安装包校验失败，文件可能已损坏，请重新下载",
    "The installation package failed verification and may be damaged. Please download it again."};
inline constexpr UserText UPDATE_FAILED_TEXT{"更新失败，请稍后重试", "Update failed. Please try again."};

// The installation's own ("Cannot update: ...", said before anything is downloaded).
inline constexpr UserText CANNOT_UPDATE_NOT_INSTALLED_TEXT{
    "无法更新：这份 Pastelo 不是安装的副本（请用 cmake --install 安装）",
    "Cannot update: this copy of Pastelo was not installed (install it with cmake --install)"};
inline constexpr UserText CANNOT_UPDATE_LOCATION_UNKNOWN_TEXT{"无法更新：不知道这份 Pastelo 所在的位置",
                                                "Cannot update: the location of this copy is unknown"};
inline constexpr UserText CANNOT_UPDATE_ANOTHER_UPDATER_TEXT{
    "无法更新：另一个正在运行的 Pastelo 正在更新这份副本，请等它完成后再试",
    "Cannot update: another running Pastelo is updating this copy; try again when it has finished"};
// {0}: the folder.
inline constexpr UserText CANNOT_UPDATE_NO_PERMISSION_TEXT{
    "无法更新：没有在 {0} 中写入的权限。请把 Pastelo 安装到你自己的文件夹（例如 ~/.local/opt），或以 {0} "
    "的所有者身份更新",
    "Cannot update: no permission to write in {0}; install Pastelo in a folder you own (for example ~/.local/opt) "
    "or update it as the owner of {0}"};
// {0}: the installed folder.
inline constexpr UserText CANNOT_UPDATE_NAME_TOO_LONG_TEXT{
    "无法更新：文件夹 {0} 的名字太长，无法就地更新。请给它换个短一些的名字，或把 Pastelo 重新安装到名字短一些的位置",
    "Cannot update: the name of the folder {0} is too long to update it in place; rename it or install Pastelo "
    "again under a shorter name"};
// {0}: the folder.
inline constexpr UserText CANNOT_UPDATE_NO_EXCHANGE_TEXT{
    "无法更新：{0} 所在的文件系统不能一步交换两个文件夹。请把 Pastelo 安装在本地磁盘上（例如 ~/.local/opt）",
    "Cannot update: the file system of {0} cannot swap two folders in one step; install Pastelo on a local disk "
    "(for example in ~/.local/opt)"};
// {0}: the installed folder.
inline constexpr UserText CANNOT_UPDATE_MOUNT_POINT_TEXT{
    "无法更新：{0} 是一个挂载点，不能换成新版本。请把 Pastelo 安装在普通文件夹中（例如 ~/.local/opt）",
    "Cannot update: {0} is a mount point and cannot be swapped for the new version; install Pastelo in a plain "
    "folder (for example in ~/.local/opt)"};
// {0}: the installed folder, {1}: the cause (an error detail, English only).
inline constexpr UserText CANNOT_UPDATE_NOT_PREPARED_TEXT{"无法更新：无法在 {0} 旁边准备更新",
                                            "Cannot update: the update cannot be prepared beside {0}: {1}"};

// An update failure as the user reads it.
struct UserFailure {
  std::string message;
  std::optional<std::string> reason;
};

// `failure`, an error text of the update task, said in `language`: a text of the update's
// failure table (in either language, with its arguments) is said in `language` (Chinese
// leaves out the English error details the English text carries); any other text stays as
// it is in English and becomes UPDATE_FAILED_TEXT in Chinese, so a Chinese reader never
// meets an English sentence. The English text itself goes into the log line.
UserFailure update_failure_for_user(std::string_view failure, Language language);

// The update's failure table, for tests: every text update_failure_for_user recognises.
std::span<const UserText> update_failure_texts();

}  // namespace pastelo
