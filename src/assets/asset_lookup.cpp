#include "assets/asset_lookup.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

#include "support/text.hpp"

namespace pastelo::assets {

namespace {

// Longer paths cannot name an embedded file; they go straight to the entry page.
constexpr std::size_t kMaxRequestPath = 4096;

std::string lower_extension(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool starts_with_bytes(std::string_view data, std::string_view magic) { return data.substr(0, magic.size()) == magic; }

std::string_view skip_space(std::string_view data) {
  while (!data.empty() && (data.front() == ' ' || data.front() == '\t' || data.front() == '\r' || data.front() == '\n'))
    data.remove_prefix(1);
  if (data.substr(0, 3) == "\xEF\xBB\xBF") return skip_space(data.substr(3));
  return data;
}

bool starts_with_ignoring_case(std::string_view data, std::string_view prefix) {
  if (data.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(data[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

std::string normalize_request_path(std::string_view request_path) {
  if (request_path.size() > kMaxRequestPath) return std::string(ENTRY_PAGE);
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = text::percent_decode(request_path);
  if (path.empty()) return std::string(ENTRY_PAGE);
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

std::vector<std::string> candidate_keys(std::string_view request_path) {
  const std::string path = normalize_request_path(request_path);
  return {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/" + std::string(ENTRY_PAGE)};
}

const EmbeddedFile* find_file(EmbeddedFileMap map, std::string_view key) {
  auto it = std::lower_bound(map.begin(), map.end(), key,
                             [](const EmbeddedFile& file, std::string_view k) { return file.path < k; });
  if (it == map.end() || it->path != key) return nullptr;
  return &*it;
}

Result<std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  std::size_t out_size = out.size();
  const auto result = BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &out_size,
                                              reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != file.size)
    return fail("Failed to decompress embedded file " + std::string(file.path));
  return out;
}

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
  if (starts_with_bytes(data, "RIFF") && data.substr(8, 4) == "WEBP") return "image/webp";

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
  if (starts_with_ignoring_case(text, "<svg") ||
      (starts_with_ignoring_case(text, "<?xml") && text.substr(0, 512).find("<svg") != std::string_view::npos))
    return "image/svg+xml";
  return "application/octet-stream";
}

Result<Asset> lookup_asset(EmbeddedFileMap map, std::string_view request_path) {
  for (auto& key : candidate_keys(request_path)) {
    const EmbeddedFile* file = find_file(map, key);
    if (!file) continue;
    auto bytes = decompress(*file);
    if (!bytes) return fail(bytes.error());
    Asset asset;
    asset.content_type = content_type_for(file->path, *bytes);
    asset.key = std::move(key);
    asset.bytes = std::move(*bytes);
    return asset;
  }
  return fail("Asset not found: " + std::string(request_path.substr(0, 256)));
}

}  // namespace pastelo::assets
