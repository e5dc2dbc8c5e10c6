/*
 * Answers a request path with the first embedded file among its candidate keys, decompressed and
 * given a content type. A missing key leads on to the next one, but a file that fails to
 * decompress ends the lookup with that error.
 */
#include "assets/asset_lookup.hpp"

#include <brotli/decode.h>

#include <utility>

namespace pastelo::assets {

Result<std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  std::size_t out_size = out.size();
  const auto result = BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &out_size,
                                              reinterpret_cast<uint8_t*>(out.data()));
  // The buffer holds exactly file.size bytes, so longer data fails to decode and shorter data is
  // caught by the size comparison.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != file.size)
    return fail("Failed to decompress embedded file " + std::string(file.path));
  return out;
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
