/*
 * Turns a request path into an ordered list of map keys and finds a key by binary search, which
 * relies on the map being sorted by path.
 */
#include "assets/request_path.hpp"

#include <algorithm>

#include "support/text.hpp"

namespace pastelo::assets {

namespace {

// Longer paths cannot name an embedded file; they go straight to the entry page.
constexpr std::size_t kMaxRequestPath = 4096;

}  // namespace

std::string normalize_request_path(std::string_view request_path) {
  if (request_path.size() > kMaxRequestPath) return std::string(ENTRY_PAGE);
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = text::percent_decode(request_path);
  // A lone "/" has lost its slash by now and arrives here empty.
  if (path.empty()) return std::string(ENTRY_PAGE);
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

std::vector<std::string> candidate_keys(std::string_view request_path) {
  const std::string path = normalize_request_path(request_path);
  // "/about/" is normalised to "about" and gives "/about", "/about.html", "/about/index.html" and
  // "/index.html".
  return {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/" + std::string(ENTRY_PAGE)};
}

const EmbeddedFile* find_file(EmbeddedFileMap map, std::string_view key) {
  auto it = std::lower_bound(map.begin(), map.end(), key,
                             [](const EmbeddedFile& file, std::string_view k) { return file.path < k; });
  // lower_bound returns the first path not less than the key, which can be a different path.
  if (it == map.end() || it->path != key) return nullptr;
  return &*it;
}

}  // namespace pastelo::assets
