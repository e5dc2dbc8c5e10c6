#pragma once
// A read-only map from path ("/index.html") to Brotli-compressed bytes, generated at build
// time by tools/packer and compiled into the executable. Entries are sorted by path.
#include <cstddef>
#include <span>
#include <string_view>

namespace pastelo::assets {

struct EmbeddedFile {
  std::string_view path;                      // "/" + path relative to the packed folder
  std::span<const unsigned char> compressed;  // Brotli (RFC 7932)
  std::size_t size;                           // bytes once decompressed
  std::string_view csp_hash;                  // "sha256-…" for scripts, else empty
};

using EmbeddedFileMap = std::span<const EmbeddedFile>;

// The web UI's build output (or a placeholder page when there was none).
EmbeddedFileMap embedded_ui_files();
// The application icon, one picture at several sizes ("/32x32.png", "/64x64.png", "/128x128.png").
EmbeddedFileMap embedded_icon_files();

}  // namespace pastelo::assets
