#pragma once
// The media type of an embedded file, from its leading bytes and its name. No <expected>
// here: the fuzz targets compile it with clang.
#include <string>
#include <string_view>

namespace pastelo::assets {

// Binary signatures win over a misleading name; then the extension; then a look at text.
std::string content_type_for(std::string_view path, std::string_view data);

}  // namespace pastelo::assets
