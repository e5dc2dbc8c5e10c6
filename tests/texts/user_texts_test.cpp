// The back end's texts in both languages, and which language the user reads.
#include "texts/user_texts.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace pastelo {
namespace {

// Two words of Latin letters in a row: an English sentence (or the start of one).
bool has_english_words(std::string_view text) {
  // The pattern needs exactly one space between two runs of letters: "Failed to" matches, while a
  // lone name such as "Pastelo" or "DMG" inside a Chinese sentence does not. The regex is static
  // so that it is compiled once.
  static const std::regex words("[A-Za-z]+'?[A-Za-z]* [A-Za-z]+");
  return std::regex_search(text.begin(), text.end(), words);
}

// A character of the CJK ideographs or fullwidth punctuation.
bool has_chinese(std::string_view text) {
  // These characters take three bytes in UTF-8, so a lead byte can stand no later than third from
  // the end. Writing i + 2 rather than size() - 2 also keeps short and empty texts from wrapping
  // below zero.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    // Plain char may be signed, and a negative value would never equal 0xE3.
    const auto lead = static_cast<unsigned char>(text[i]);
    // For example 退 begins with 0xE9 and the fullwidth comma with 0xEF. Later bytes of a character
    // lie in 0x80 to 0xBF, so they cannot be mistaken for a lead byte.
    if (lead == 0xE3 || lead == 0xE4 || (lead >= 0xE5 && lead <= 0xE9) || lead == 0xEF) return true;
  }
  return false;
}

TEST(LanguageTest, FollowsTheStoredLocaleElseTheSystemLanguageAsThePageDoes) {
  struct Case {
    std::optional<std::string> stored;
    std::string system;
    Language expected;
  };
  // A stored locale wins over a system language that says otherwise. Without one, a system name
  // beginning with "zh" gives Chinese whatever its case, surrounding spaces, script or region.
  // Everything else here falls back to English, including the empty name and the lone "z", which
  // is too short for the prefix.
  const Case cases[] = {
      {"en-US", "zh_CN.UTF-8", Language::en_US},
      {"zh-CN", "en_US.UTF-8", Language::zh_CN},
      {std::nullopt, "zh_CN.UTF-8", Language::zh_CN},
      {std::nullopt, "zh-Hant-TW", Language::zh_CN},
      {std::nullopt, " ZH ", Language::zh_CN},
      {std::nullopt, "zh_TW.UTF-8", Language::zh_CN},
      {std::nullopt, "en_GB.UTF-8", Language::en_US},
      {std::nullopt, "fr-FR", Language::en_US},
      {std::nullopt, "C", Language::en_US},
      {std::nullopt, "", Language::en_US},
      {std::nullopt, "z", Language::en_US},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose_language(c.stored, c.system), c.expected) << c.stored.value_or("(none)") << " / " << c.system;
}

TEST(UserTextTest, RendersArgumentsInEitherLanguage) {
  // The placeholder {0} appears twice and is filled both times. Only two arguments are passed, so
  // {2} has no value and stays in the output as written.
  constexpr UserText text{"{0} 与 {1}，又是 {0}", "{0} and {1}, {0} again; {2} stays"};
  EXPECT_EQ(render(text, Language::zh_CN, {"甲", "乙"}), "甲 与 乙，又是 甲");
  EXPECT_EQ(render(text, Language::en_US, {"A", "B"}), "A and B, A again; {2} stays");
  EXPECT_EQ(render(TRAY_QUIT_TEXT, Language::en_US), "Quit");
  EXPECT_EQ(render(TRAY_QUIT_TEXT, Language::zh_CN), "退出");
}

// Every text the user may read: Chinese has no English sentence, English no Chinese.
TEST(UserTextTest, EachLanguageSpeaksOnlyItself) {
  // These texts are listed by hand, so a new one has to be added here to be checked. The rows of
  // update_failure_texts() join below by themselves.
  std::vector<UserText> texts = {TRAY_SHOW_TEXT,
                                 TRAY_HIDE_TEXT,
                                 TRAY_QUIT_TEXT,
                                 FOLDER_PICKER_TITLE_TEXT,
                                 FOLDER_SELECTED_TEXT,
                                 SAVE_PATH_MISSING_TEXT,
                                 SAVE_PATH_UPDATED_TEXT,
                                 CONFIG_LOADED_TEXT,
                                 CONFIG_LOAD_FAILED_TEXT,
                                 CONFIG_SAVED_TEXT,
                                 CONFIG_EXISTING_LOAD_FAILED_TEXT,
                                 CONFIG_SAVE_FAILED_TEXT,
                                 LOCALE_UNSUPPORTED_TEXT,
                                 LINK_OPENED_TEXT,
                                 LINK_EMPTY_TEXT,
                                 LINK_NOT_ALLOWED_TEXT,
                                 LINK_OPEN_FAILED_TEXT,
                                 UPDATE_STARTED_TEXT,
                                 ALREADY_UP_TO_DATE_TEXT,
                                 DOWNLOAD_URL_UNTRUSTED_TEXT,
                                 UPDATE_CHECK_FAILED_TEXT,
                                 UPDATE_FAILED_TEXT};
  for (const UserText& text : update_failure_texts()) texts.push_back(text);
  for (const UserText& text : texts) {
    EXPECT_FALSE(text.zh.empty());
    // Needed on its own, because an empty English text would pass the has_chinese check below.
    EXPECT_FALSE(text.en.empty());
    EXPECT_FALSE(has_english_words(text.zh)) << text.zh;
    EXPECT_TRUE(has_chinese(text.zh)) << text.zh;
    EXPECT_FALSE(has_chinese(text.en)) << text.en;
  }
}

// What the update task fails with, as its code writes it, and what each reader sees.
TEST(UpdateFailureTest, SaysEachFailureOfTheUpdateInTheUsersLanguage) {
  struct Case {
    std::string failure;
    std::string zh;
    // A code that goes with the message; nullopt means the failure has none.
    std::optional<std::string> reason;
  };
  // The free-space failure begins with "Failed to download update: " just like the general one,
  // yet it must get its own text, with 2048 and 1024 carried over into the Chinese. Other details
  // are dropped: "Read-only file system" does not appear in the Chinese message, and "Failed to
  // mount DMG" reads the same with or without a detail after it.
  const Case cases[] = {
      {"更新信息不完整，请联网重试", "更新信息不完整，请联网重试", "update_info_incomplete"},
      {"安装包校验失败，文件可能已损坏，请重新下载", "安装包校验失败，文件可能已损坏，请重新下载", std::nullopt},
      {"Failed to download update: Could not connect to server", "下载更新失败，请检查网络后重试", std::nullopt},
      {"Failed to download update: not enough free space (2048 bytes needed, 1024 available)",
       "磁盘空间不足，无法下载更新（需要 2048 字节，可用 1024 字节）", std::nullopt},
      {"Update download failed with status 404 Not Found", "下载更新失败，服务器暂时无法提供更新，请稍后重试",
       std::nullopt},
      {"Update download missing content-length", "下载更新失败，服务器的回应不完整，请稍后重试", std::nullopt},
      {"Download stream error: Transferred a partial file", "下载中断，请检查网络后重试", std::nullopt},
      {"Cannot update: no permission to write in /opt/pastelo; install Pastelo in a folder you own (for example "
       "~/.local/opt) or update it as the owner of /opt/pastelo",
       "无法更新：没有在 /opt/pastelo 中写入的权限。请把 Pastelo 安装到你自己的文件夹（例如 ~/.local/opt），或以 "
       "/opt/pastelo 的所有者身份更新",
       std::nullopt},
      {"Cannot update: the update cannot be prepared beside /opt/pastelo: Read-only file system",
       "无法更新：无法在 /opt/pastelo 旁边准备更新", std::nullopt},
      {"Failed to unpack update: the archive is not a Pastelo installation: it has no share/x/installation",
       "无法解开更新包：它不是 Pastelo 的安装包", std::nullopt},
      {"Failed to unpack update: entry a/../b leaves the folder", "无法解开更新包，文件可能已损坏，请重新下载",
       std::nullopt},
      {"Failed to mount DMG", "无法装载更新的磁盘映像，请重新下载后再试", std::nullopt},
      {"Failed to mount DMG: No such file or directory", "无法装载更新的磁盘映像，请重新下载后再试", std::nullopt},
      {"The new version reports version \"0.0.1\" instead of 1.2.0", "新版本报告的版本号不是 1.2.0，已保留当前版本",
       std::nullopt},
  };
  for (const Case& c : cases) {
    const UserFailure zh = update_failure_for_user(c.failure, Language::zh_CN);
    EXPECT_EQ(zh.message, c.zh) << c.failure;
    EXPECT_EQ(zh.reason, c.reason) << c.failure;
    const UserFailure en = update_failure_for_user(c.failure, Language::en_US);
    // The reason does not depend on the reader's language.
    EXPECT_EQ(en.reason, c.reason) << c.failure;
    // This also covers failures written in Chinese, which must be translated for an English
    // reader.
    EXPECT_FALSE(has_chinese(en.message)) << en.message;
    // The English texts of the code are said as they are.
    if (!has_chinese(c.failure)) EXPECT_EQ(en.message, c.failure);
  }
  // The loop compares exact English only for failures written in English, so the translation of a
  // Chinese one is checked here.
  EXPECT_EQ(update_failure_for_user("更新信息不完整，请联网重试", Language::en_US).message,
            "Update metadata is incomplete. Please retry while online.");
}

// Each text of the table, with arguments, comes back as itself in English and in Chinese.
// The task writes its failures in English, but for two Chinese ones.
TEST(UpdateFailureTest, RecognisesEveryTextOfItsTableWithItsArguments) {
  // The two paths differ, so arguments put back in the wrong order would show in the comparison.
  const std::vector<std::string> args = {"/home/ada/Pastelo", "/home/ada"};
  for (const UserText& text : update_failure_texts()) {
    for (Language from : {Language::en_US, Language::zh_CN}) {
      // A table row is identified by its Chinese text, compared with the two constants the task
      // uses in that language.
      const bool written_in_chinese =
          text.zh == PACKAGE_VERIFICATION_FAILED_TEXT.zh || text.zh == UPDATE_INFO_INCOMPLETE_TEXT.zh;
      if (from == Language::zh_CN && !written_in_chinese) continue;
      const std::string failure = render(text, from, args);
      // A full round trip: the failure is rendered, recognised, and rendered again for the reader.
      // The results match only if both the right row and its arguments were recovered from the
      // text.
      EXPECT_EQ(update_failure_for_user(failure, Language::zh_CN).message, render(text, Language::zh_CN, args))
          << failure;
      EXPECT_EQ(update_failure_for_user(failure, Language::en_US).message, render(text, Language::en_US, args))
          << failure;
    }
  }
}

// An English reader sees the unrecognised text unchanged, while a Chinese reader gets one general
// message in its place.
TEST(UpdateFailureTest, AnUnknownFailureStaysEnglishButNeverReachesAChineseReader) {
  const std::string unknown = "Something nobody wrote a text for";
  EXPECT_EQ(update_failure_for_user(unknown, Language::en_US).message, unknown);
  EXPECT_EQ(update_failure_for_user(unknown, Language::zh_CN).message, "更新失败，请稍后重试");
  EXPECT_EQ(update_failure_for_user(unknown, Language::zh_CN).reason, std::nullopt);
  // A known beginning is not enough: the whole text must be the table's.
  EXPECT_EQ(update_failure_for_user("Failed to mount DMG twice", Language::zh_CN).message, "更新失败，请稍后重试");
}

}  // namespace
}  // namespace pastelo
