#pragma once
// Serving the embedded files: the request-path rules, decompression and content types.
// The map is immutable; every call decompresses into its own buffer, so any thread may ask.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/embedded_files.hpp"
#include "support/result.hpp"

namespace pastelo::assets {

inline constexpr std::string_view ENTRY_PAGE = "index.html";

struct Asset {
  std::string key;  // the map entry that answered ("/index.html")
  std::string bytes;
  std::string content_type;  // bare media type ("text/html")
};

// Drops one trailing "/", percent-decodes, maps "" to the entry page, drops the leading "/".
std::string normalize_request_path(std::string_view request_path);
// The map keys tried for a request, in order: p, p.html, p/index.html, the entry page.
std::vector<std::string> candidate_keys(std::string_view request_path);

const EmbeddedFile* find_file(EmbeddedFileMap map, std::string_view key);
[[nodiscard]] Result<std::string> decompress(const EmbeddedFile& file);
// The file's media type, from its leading bytes and its extension.
std::string content_type_for(std::string_view path, std::string_view data);

// The whole rule: error text when not even the entry page exists.
[[nodiscard]] Result<Asset> lookup_asset(EmbeddedFileMap map, std::string_view request_path);

}  // namespace pastelo::assets
