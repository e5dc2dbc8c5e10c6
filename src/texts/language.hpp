#pragma once
// The two languages the user may read, and which one they read: decided as the page
// decides its own, so page and back end always speak the same one.
#include <optional>
#include <string>
#include <string_view>

namespace pastelo {

enum class Language { zh_CN, en_US };

// A language tag as the page reads the system's: Chinese when it begins with "zh" (any
// case, blanks around), English for anything else.
Language language_of_tag(std::string_view tag);

// The stored locale ("zh-CN" or "en-US", as the store keeps it) when there is one, else
// the system's language as the web view reports it to the page (a tag such as zh_CN.UTF-8
// or en-US; empty when it reports none), else English.
Language choose_language(const std::optional<std::string>& stored_locale, std::string_view system_tag);

// The locale word the error catalogue takes: "zh" or "en".
constexpr std::string_view catalogue_locale(Language language) {
  return language == Language::zh_CN ? "zh" : "en";
}

}  // namespace pastelo
