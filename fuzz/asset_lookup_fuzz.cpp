// libFuzzer target for serving embedded files: which file answers a request path, and the
// media type of any bytes under any name. The input is PATH "\n" DATA. Whatever it is,
// lookup ends at an entry of the map (the entry page at the latest), never outside it,
// and the media type is one of the known ones.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "assets/content_type.hpp"
#include "assets/request_path.hpp"

using namespace pastelo;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Paths only: lookup never reads the bytes.
constexpr assets::EmbeddedFile kFiles[] = {
    {"/assets/index.js", {}, 0, {}},
    {"/fonts/icons.woff2", {}, 0, {}},
    {"/index.html", {}, 0, {}},
    {"/logo.svg", {}, 0, {}},
};

const std::set<std::string_view> kKnownTypes = {
    "text/html",    "text/javascript", "text/css",   "image/svg+xml",    "image/png",
    "image/jpeg",   "image/gif",       "font/woff2", "font/woff",        "application/json",
    "image/x-icon", "text/plain",      "image/webp", "application/wasm", "application/octet-stream"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string_view path = input.substr(0, newline);
  const std::string_view bytes = newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);

  require(kKnownTypes.count(assets::content_type_for(path, bytes)) == 1);

  const auto keys = assets::candidate_keys(path);
  require(keys.size() == 4 && keys.back() == "/index.html");
  const assets::EmbeddedFile* found = nullptr;
  for (const auto& key : keys) {
    require(!key.empty() && key.front() == '/');
    if ((found = assets::find_file(kFiles, key))) break;
  }
  require(found != nullptr);
  require(found >= std::begin(kFiles) && found < std::end(kFiles));
  return 0;
}
