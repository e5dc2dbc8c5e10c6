/*
 * Chooses the user's language and turns an update failure's text into the sentence shown in that
 * language. Each known failure is a pair of templates with numbered placeholders.
 * update_failure_for_user splits every template into literal pieces, matches the failure against
 * them to recover the arguments, keeps the match with the most literal text, and has render fill
 * the same entry in the wanted language. A failure that matches nothing falls back to the original
 * text in English and to a general sentence in Chinese.
 */
#include "texts/user_texts.hpp"

#include <algorithm>
#include <vector>

namespace pastelo {

namespace {

// A fixed ASCII set, whatever the process's locale; bytes of multi-byte characters equal none of
// these.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A template as literal pieces between placeholders: pieces[0] {slots[0]} pieces[1] ...
struct Pattern {
  // Views into the template, which must outlive the pattern.
  std::vector<std::string_view> pieces;
  // One fewer than the pieces: there is a piece, possibly empty, on both sides of every slot.
  std::vector<std::size_t> slots;
};

// "{N}" at `at` (N one or more digits): its number and length.
std::optional<std::pair<std::size_t, std::size_t>> placeholder_at(std::string_view text, std::size_t at) {
  if (at >= text.size() || text[at] != '{') return std::nullopt;
  std::size_t end = at + 1, number = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') number = number * 10 + (text[end++] - '0');
  // "{}", "{a}" and an unclosed "{1" are no placeholders and stay literal text.
  if (end == at + 1 || end >= text.size() || text[end] != '}') return std::nullopt;
  // "{12}" gives the number 12 and the length 4.
  return std::pair{number, end + 1 - at};
}

Pattern pattern_of(std::string_view text) {
  Pattern pattern;
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (auto slot = placeholder_at(text, at)) {
      pattern.pieces.push_back(text.substr(start, at - start));
      pattern.slots.push_back(slot->first);
      // Stops on the closing brace, as the loop adds one more. In "a{0}b" the brace opens at 1,
      // `at` becomes 3 and the next piece starts at 4.
      at += slot->second - 1;
      start = at + 1;
    }
  }
  // Added even when empty, so a pattern has at least one piece and match can read the piece after
  // any slot.
  pattern.pieces.push_back(text.substr(start));
  return pattern;
}

// Fills `args` from `text` when it is the pattern with some arguments; a placeholder that
// comes twice must hold the same argument both times.
bool match(const Pattern& p, std::string_view text, std::size_t piece, std::vector<std::optional<std::string>>& args) {
  // `args` must have room for the highest slot number of the pattern; the caller sizes it so.
  if (!text.starts_with(p.pieces[piece])) return false;
  text.remove_prefix(p.pieces[piece].size());
  // No slot follows the last piece, so text left over means no match.
  if (piece == p.slots.size()) return text.empty();
  const std::size_t slot = p.slots[piece];
  const std::string_view next = p.pieces[piece + 1];
  // Each place the next piece could begin, nearest first (the last piece must end the text).
  for (std::size_t end = 0; end <= text.size(); ++end) {
    // Before the last piece there is one possible end. With an empty last piece, as in "Failed to
    // mount DMG: {0}", the argument takes all the rest.
    if (piece + 1 == p.slots.size() && end + next.size() != text.size()) continue;
    if (text.substr(end, next.size()) != next) continue;
    const std::string value(text.substr(0, end));
    if (args[slot] && *args[slot] != value) continue;
    // Remembered so that only the call that filled a slot empties it again; an earlier occurrence
    // of the same slot keeps its value.
    const bool was_set = args[slot].has_value();
    args[slot] = value;
    if (match(p, text.substr(end), piece + 1, args)) return true;
    // The rest did not fit: the slot is freed before a longer argument is tried.
    if (!was_set) args[slot].reset();
  }
  return false;
}

// Counts bytes outside the placeholders: "Failed to unpack update: {0}" has 25.
std::size_t literal_size(const Pattern& p) {
  std::size_t size = 0;
  for (auto piece : p.pieces) size += piece.size();
  return size;
}

std::string_view stripped(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Texts whose error detail ({N}) is an English sentence of the system or the HTTP client:
// English keeps it, Chinese leaves it out.
constexpr UserText DOWNLOAD_CLIENT_FAILED{"无法开始下载更新，请稍后重试", "Failed to build download client: {0}"};
// Both languages keep both placeholders here, since the arguments are byte counts and not English
// sentences.
constexpr UserText NO_FREE_SPACE{
    "磁盘空间不足，无法下载更新（需要 {0} 字节，可用 {1} 字节）",
    "Failed to download update: not enough free space ({0} bytes needed, {1} available)"};
constexpr UserText DOWNLOAD_FAILED{"下载更新失败，请检查网络后重试", "Failed to download update: {0}"};
constexpr UserText DOWNLOAD_STATUS{"下载更新失败，服务器暂时无法提供更新，请稍后重试",
                                   "Update download failed with status {0}"};
constexpr UserText DOWNLOAD_NO_LENGTH{"下载更新失败，服务器的回应不完整，请稍后重试",
                                      "Update download missing content-length"};
constexpr UserText DOWNLOAD_FILE_CREATE{"无法创建下载文件，请检查临时文件夹后重试",
                                        "Failed to create download file: {0}"};
constexpr UserText DOWNLOAD_STREAM{"下载中断，请检查网络后重试", "Download stream error: {0}"};
constexpr UserText DOWNLOAD_FILE_WRITE{"无法写入下载文件，请检查磁盘空间后重试", "Failed to write download file: {0}"};
constexpr UserText DOWNLOAD_FILE_FLUSH{"无法保存下载文件，请检查磁盘空间后重试", "Failed to flush download file: {0}"};
constexpr UserText HASH_OPEN{"无法读取下载的文件进行校验，请重新下载",
                             "Failed to open downloaded file for hash verification: {0}"};
constexpr UserText HASH_READ{"无法读取下载的文件进行校验，请重新下载",
                             "Failed to read downloaded file for hash verification: {0}"};
constexpr UserText MOUNT_START{"无法装载更新的磁盘映像，请重新下载后再试", "Failed to mount DMG: {0}"};
// Without a placeholder this matches the exact text only; the same words followed by a colon and a
// cause go to the entry above.
constexpr UserText MOUNT{"无法装载更新的磁盘映像，请重新下载后再试", "Failed to mount DMG"};
constexpr UserText MOUNT_POINT_MISSING{"找不到更新磁盘映像的装载位置", "Unable to locate DMG mount point"};
constexpr UserText NO_BUNDLE{"更新的磁盘映像中没有应用程序", "No .app bundle found in mounted DMG"};
constexpr UserText COPY_START{"无法复制新版本的应用程序", "Failed to copy app bundle: {0}"};
constexpr UserText COPY{"无法复制新版本的应用程序", "Failed to copy app bundle to /Applications"};
constexpr UserText DETACH_START{"无法推出更新的磁盘映像", "Failed to detach DMG: {0}"};
constexpr UserText DETACH{"无法推出更新的磁盘映像", "Failed to detach DMG"};
// Also fits the more general unpack text below, but wins with 68 literal bytes against 25.
constexpr UserText NOT_AN_INSTALLATION{"无法解开更新包：它不是 Pastelo 的安装包",
                                       "Failed to unpack update: the archive is not a Pastelo installation: {0}"};
constexpr UserText UNPACK{"无法解开更新包，文件可能已损坏，请重新下载", "Failed to unpack update: {0}"};
constexpr UserText NO_START{"新版本无法启动，已保留当前版本", "The new version does not start: {0}"};
// The Chinese side uses {1} alone, so the arguments keep their positions and {0} is simply not
// shown.
constexpr UserText WRONG_VERSION{"新版本报告的版本号不是 {1}，已保留当前版本",
                                 "The new version reports version \"{0}\" instead of {1}"};
constexpr UserText NOT_IN_PLACE{"无法换上新版本，已保留当前版本", "Failed to put the new version in place: {0}"};

// The texts that update_failure_for_user can recognise. A new failure text must be added here, or
// Chinese users get the general sentence for it. Order matters only between matches with equally
// long literal text, where the earlier one stays.
constexpr UserText UPDATE_FAILURES[] = {
    UPDATE_INFO_INCOMPLETE_TEXT,
    PACKAGE_VERIFICATION_FAILED_TEXT,
    DOWNLOAD_CLIENT_FAILED,
    NO_FREE_SPACE,
    DOWNLOAD_FAILED,
    DOWNLOAD_STATUS,
    DOWNLOAD_NO_LENGTH,
    DOWNLOAD_FILE_CREATE,
    DOWNLOAD_STREAM,
    DOWNLOAD_FILE_WRITE,
    DOWNLOAD_FILE_FLUSH,
    HASH_OPEN,
    HASH_READ,
    CANNOT_UPDATE_NOT_INSTALLED_TEXT,
    CANNOT_UPDATE_LOCATION_UNKNOWN_TEXT,
    CANNOT_UPDATE_ANOTHER_UPDATER_TEXT,
    CANNOT_UPDATE_NO_PERMISSION_TEXT,
    CANNOT_UPDATE_NAME_TOO_LONG_TEXT,
    CANNOT_UPDATE_NO_EXCHANGE_TEXT,
    CANNOT_UPDATE_MOUNT_POINT_TEXT,
    CANNOT_UPDATE_NOT_PREPARED_TEXT,
    MOUNT_START,
    MOUNT,
    MOUNT_POINT_MISSING,
    NO_BUNDLE,
    COPY_START,
    COPY,
    DETACH_START,
    DETACH,
    NOT_AN_INSTALLATION,
    UNPACK,
    NO_START,
    WRONG_VERSION,
    NOT_IN_PLACE,
};

}  // namespace

Language language_of_tag(std::string_view tag) {
  const std::string_view trimmed = stripped(tag);
  // The length is checked before the letters are read, so an empty or one-letter tag is English.
  // "zh_CN.UTF-8" and " ZH" are both Chinese.
  const bool chinese = trimmed.size() >= 2 && (trimmed[0] == 'z' || trimmed[0] == 'Z') &&
                       (trimmed[1] == 'h' || trimmed[1] == 'H');
  return chinese ? Language::zh_CN : Language::en_US;
}

Language choose_language(const std::optional<std::string>& stored_locale, std::string_view system_tag) {
  // A stored locale decides even against the system: "en-US" stored with a system tag of zh_CN
  // gives English. An empty stored string counts as none.
  if (stored_locale && !stored_locale->empty()) return language_of_tag(*stored_locale);
  return language_of_tag(system_tag);
}

std::string render(const UserText& text, Language language, const std::vector<std::string>& args) {
  const std::string_view source = text.in(language);
  std::string out;
  for (std::size_t at = 0; at < source.size(); ++at) {
    // A placeholder without an argument is copied as it stands. Inserted arguments are not
    // scanned, so braces inside an error detail stay plain text.
    if (auto slot = placeholder_at(source, at); slot && slot->first < args.size()) {
      out += args[slot->first];
      at += slot->second - 1;
    } else {
      out += source[at];
    }
  }
  return out;
}

// The table has static storage, so the span stays valid for the whole run.
std::span<const UserText> update_failure_texts() { return UPDATE_FAILURES; }

UserFailure update_failure_for_user(std::string_view failure, Language language) {
  // The most specific text wins: "Failed to unpack update: the archive is not ..." before
  // "Failed to unpack update: {0}".
  const UserText* best = nullptr;
  std::vector<std::string> best_args;
  std::size_t best_literal = 0;
  for (const UserText& text : UPDATE_FAILURES) {
    // Both languages are tried, so a failure already written in Chinese is recognised too.
    for (std::string_view side : {text.en, text.zh}) {
      const Pattern pattern = pattern_of(side);
      const std::size_t literal = literal_size(pattern);
      // Also skips the matching work for a template that could not beat the best one so far.
      if (best && literal <= best_literal) continue;
      std::size_t slots = 0;
      // Sized by the highest number and not by the count: a template with {1} alone has one slot
      // but needs room for two arguments.
      for (auto slot : pattern.slots) slots = std::max(slots, slot + 1);
      std::vector<std::optional<std::string>> found(slots);
      if (!match(pattern, failure, 0, found)) continue;
      best = &text;
      best_literal = literal;
      best_args.clear();
      // Numbers the matched side does not use become empty strings, which keeps the later
      // arguments at their own index.
      for (auto& value : found) best_args.push_back(value.value_or(""));
    }
  }
  if (!best) {
    // English users see the unknown failure word for word, while Chinese users are not shown an
    // untranslated sentence.
    if (language == Language::en_US) return {std::string(failure), std::nullopt};
    return {std::string(UPDATE_FAILED_TEXT.zh), std::nullopt};
  }
  std::optional<std::string> reason;
  if (!best->reason.empty()) reason = std::string(best->reason);
  return {render(*best, language, best_args), std::move(reason)};
}

}  // namespace pastelo
