#pragma once
// A bound on JSON nesting, checked before any parser builds a tree: a few megabytes of
// "[" must not cost hundreds of megabytes and seconds of parsing. No <expected> here:
// the fuzz targets compile it with clang.
#include <cstddef>
#include <string_view>

namespace pastelo {

// True when no array or object in `text` is nested deeper than `max_depth` levels. Only
// brackets outside strings count; the text need not be valid JSON (the parser judges that).
bool json_nesting_within(std::string_view text, std::size_t max_depth);

}  // namespace pastelo
