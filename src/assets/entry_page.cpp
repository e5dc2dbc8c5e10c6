/*
 * Scans the HTML text directly for the page's title and theme colour, without building a document
 * tree. Tag and attribute names are searched in a lowered copy while values are cut from the
 * original at the same offsets, which works because lower changes bytes in place and keeps the
 * length. Cut values have their entities decoded before they are tidied or checked as a colour,
 * and what is not found stays empty.
 */
#include "assets/entry_page.hpp"

#include <cctype>
#include <optional>

namespace pastelo::assets {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Goes through the text once and does not look at its own output again, so "&amp;lt;" becomes
// "&lt;" and not "<". An unknown entity is copied as it stands.
std::string decode_entities(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, character] : kEntities) {
        if (text.substr(i, entity.size()) == entity) {
          out += character;
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// A space is written only after a non-space, so a run gives one and leading blanks give none. At
// most one trailing space is then left to remove.
std::string collapse_spaces(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    if (space) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The value of `name` in one tag's attribute text (quoted or not); nullopt when absent.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
  const std::string lowered = lower(tag);
  // A hit counts only when whitespace comes before it and "=" after it. Searching for "name" in '
  // data-name="a" name="b"' passes over the first hit, which follows a hyphen, and returns b.
  for (std::size_t at = lowered.find(name); at != std::string::npos; at = lowered.find(name, at + 1)) {
    const bool starts = at > 0 && std::isspace(static_cast<unsigned char>(lowered[at - 1]));
    std::size_t i = at + name.size();
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (!starts || i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    // An attribute that ends at its "=" is present with an empty value, which callers can tell
    // from an absent one.
    if (i >= tag.size()) return std::string();
    if (tag[i] == '"' || tag[i] == '\'') {
      const auto end = tag.find(tag[i], i + 1);
      // Without a closing quote the value runs to the end of the tag text.
      return decode_entities(tag.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
    }
    std::size_t end = i;
    while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>' &&
           tag[end] != '/')
      ++end;
    return decode_entities(tag.substr(i, end - i));
  }
  return std::nullopt;
}

// "#rgb" or "#rrggbb" (any case) as "#rrggbb"; empty for anything else (names, rgb()).
std::string hex_colour(std::string_view value) {
  std::string text = lower(collapse_spaces(value));
  if (text.size() != 4 && text.size() != 7) return {};
  if (text[0] != '#') return {};
  for (std::size_t i = 1; i < text.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return {};
  // The short form doubles each digit: "#1aF", already lowered to "#1af", becomes "#11aaff".
  if (text.size() == 4) return std::string{'#', text[1], text[1], text[2], text[2], text[3], text[3]};
  return text;
}

}  // namespace

EntryPageLooks read_entry_page_looks(std::string_view html) {
  EntryPageLooks looks;
  const std::string lowered = lower(html);
  // Only the head counts: a <title> inside the body's SVG is not the page's.
  const auto head_end = lowered.find("<body");
  // When there is no body tag, head_end is npos and substr keeps the whole text.
  const std::string_view head = html.substr(0, head_end);
  const std::string_view lowered_head = std::string_view(lowered).substr(0, head_end);

  if (const auto open = lowered_head.find("<title"); open != std::string::npos) {
    const auto content = lowered_head.find('>', open);
    const auto close = lowered_head.find("</title", content);
    if (content != std::string::npos && close != std::string::npos)
      looks.title = collapse_spaces(decode_entities(head.substr(content + 1, close - content - 1)));
  }
  for (auto at = lowered_head.find("<meta"); at != std::string::npos; at = lowered_head.find("<meta", at + 1)) {
    const auto end = lowered_head.find('>', at);
    // Skipping just the five characters of the tag's opening keeps the blank behind them, which
    // attribute needs before the first name.
    const std::string_view tag = head.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
    const auto name = attribute(tag, "name");
    if (!name || lower(*name) != "theme-color") continue;
    // A theme colour for one colour scheme only is not the page's own background.
    if (attribute(tag, "media")) continue;
    if (const auto content = attribute(tag, "content")) looks.background = hex_colour(*content);
    // The first theme colour without a media attribute decides, even when its content is missing
    // or unreadable.
    break;
  }
  return looks;
}

}  // namespace pastelo::assets
