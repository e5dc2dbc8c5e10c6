#pragma once
// Which embedded file answers a request path. No <expected> here: the fuzz targets compile
// it with clang.
#include <string>
#include <string_view>
#include <vector>

#include "assets/embedded_files.hpp"

namespace pastelo::assets {

inline constexpr std::string_view ENTRY_PAGE = "index.html";

// Drops one trailing "/", percent-decodes, maps "" to the entry page, drops the leading "/".
std::string normalize_request_path(std::string_view request_path);
// The map keys tried for a request, in order: p, p.html, p/index.html, the entry page.
std::vector<std::string> candidate_keys(std::string_view request_path);

const EmbeddedFile* find_file(EmbeddedFileMap map, std::string_view key);

}  // namespace pastelo::assets
