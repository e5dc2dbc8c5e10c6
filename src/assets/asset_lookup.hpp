#pragma once
// Serving the embedded files: the request-path rules, decompression and content types.
// The map is immutable; every call decompresses into its own buffer, so any thread may ask.
#include <string>
#include <string_view>

#include "assets/content_type.hpp"
#include "assets/embedded_files.hpp"
#include "assets/request_path.hpp"
#include "support/result.hpp"

namespace pastelo::assets {

struct Asset {
  std::string key;  // the map entry that answered ("/index.html")
  std::string bytes;
  std::string content_type;  // bare media type ("text/html")
};

[[nodiscard]] Result<std::string> decompress(const EmbeddedFile& file);

// The whole rule: error text when not even the entry page exists.
[[nodiscard]] Result<Asset> lookup_asset(EmbeddedFileMap map, std::string_view request_path);

}  // namespace pastelo::assets
