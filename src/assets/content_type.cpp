/*
 * Decides the media type by going from the strongest evidence to the weakest and returning at the
 * first match, with application/octet-stream when nothing fits. The text checks at the end
 * therefore see only files whose leading bytes and extension are both unknown: an HTML page named
 * x.txt stays text/plain.
 */
#include "assets/content_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace pastelo::assets {

namespace {

std::string lower_extension(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot in a folder name starts no extension: in "/v1.2/readme" the last dot comes before the
  // last slash, so the result is empty and matches no table row.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// substr stops at the end of the data, so a file shorter than the magic compares unequal and is
// not read past its end.
bool starts_with_bytes(std::string_view data, std::string_view magic) { return data.substr(0, magic.size()) == magic; }

std::string_view skip_space(std::string_view data) {
  while (!data.empty() && (data.front() == ' ' || data.front() == '\t' || data.front() == '\r' || data.front() == '\n'))
    data.remove_prefix(1);
  // Blanks may stand on both sides of a UTF-8 byte order mark, so skipping starts again behind it.
  if (data.substr(0, 3) == "\xEF\xBB\xBF") return skip_space(data.substr(3));
  return data;
}

// Only the data is lowered, so the prefix must be given in lower case.
bool starts_with_ignoring_case(std::string_view data, std::string_view prefix) {
  if (data.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(data[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

std::string content_type_for(std::string_view path, std::string_view data) {
  // Binary signatures are unambiguous and win over a misleading name.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> signatures{{
      {"\x89PNG\r\n\x1a\n", "image/png"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {"GIF8", "image/gif"},
      {"wOF2", "font/woff2"},
      {"wOFF", "font/woff"},
      {std::string_view("\x00\x00\x01\x00", 4), "image/x-icon"},
  }};
  for (const auto& [magic, type] : signatures)
    if (starts_with_bytes(data, magic)) return std::string(type);
  // A RIFF container says what it holds at bytes 8-11; a shorter file is no WebP picture.
  if (starts_with_bytes(data, "RIFF") && data.size() >= 12 && data.substr(8, 4) == "WEBP") return "image/webp";

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> extensions{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"ico", "image/x-icon"},
      {"txt", "text/plain"},
      {"webp", "image/webp"},
      {"wasm", "application/wasm"},
  }};
  const std::string ext = lower_extension(path);
  for (const auto& [name, type] : extensions)
    if (ext == name) return std::string(type);

  const std::string_view text = skip_space(data);
  if (starts_with_ignoring_case(text, "<!doctype html") || starts_with_ignoring_case(text, "<html")) return "text/html";
  // An XML declaration alone does not prove a picture, so an svg tag must also appear within the
  // first 512 bytes; that second search is case-sensitive.
  if (starts_with_ignoring_case(text, "<svg") ||
      (starts_with_ignoring_case(text, "<?xml") && text.substr(0, 512).find("<svg") != std::string_view::npos))
    return "image/svg+xml";
  return "application/octet-stream";
}

}  // namespace pastelo::assets
