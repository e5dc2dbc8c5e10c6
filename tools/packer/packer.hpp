#pragma once
// The build-time asset packer: every file below a folder, Brotli-compressed, written as
// one blob plus a C++ table that embeds the blob with the assembler's .incbin.
#include <filesystem>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace pastelo::packer {

struct PackedFile {
  std::string path;  // "/assets/index.js"
  std::string compressed;
  std::size_t size = 0;
  std::string csp_hash;  // for scripts
};

struct PackOptions {
  std::filesystem::path root;
  std::string symbol;    // assembler symbol of the blob
  std::string function;  // name of the generated accessor in pastelo::assets
  int quality = 11;
};

// Files below root in path order; desktop metadata (".DS_Store") is left out.
Result<std::vector<std::filesystem::path>> list_files(const std::filesystem::path& root);
Result<std::string> brotli_compress(const std::string& data, int quality);
std::string csp_sha256(const std::string& data);  // "sha256-" + Base64(SHA-256)
Result<std::vector<PackedFile>> pack_folder(const PackOptions& options);
// The C++ source of the table; `blob_path` is where the blob is written.
std::string render_table(const std::vector<PackedFile>& files, const PackOptions& options,
                         const std::filesystem::path& blob_path);
std::string concatenate_blob(const std::vector<PackedFile>& files);

}  // namespace pastelo::packer
