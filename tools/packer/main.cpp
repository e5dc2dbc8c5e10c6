// pastelo-packer ROOT OUT_CPP OUT_BLOB SYMBOL FUNCTION
// Packs every file below ROOT (Brotli) into OUT_BLOB and writes the C++ table OUT_CPP.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "packer.hpp"

namespace fs = std::filesystem;

// Writes beside the target and renames over it, so an interrupted run leaves no half-written file
// under the final name.
static bool write_file(const fs::path& path, const std::string& contents) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << contents;
    // Flushing brings out write errors, such as a full disk, before the rename; the block then
    // closes the stream.
    if (!out.flush()) return false;
  }
  fs::rename(temporary, path, ec);
  return !ec;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: pastelo-packer ROOT OUT_CPP OUT_BLOB SYMBOL FUNCTION\n");
    return 2;
  }
  pastelo::packer::PackOptions options;
  options.root = argv[1];
  options.symbol = argv[4];
  options.function = argv[5];
  const fs::path out_cpp = argv[2];
  // Made absolute because the generated table names this path for .incbin, and the assembler may
  // run in another folder.
  const fs::path out_blob = fs::absolute(argv[3]);

  // These characters would end or alter the quoted path in the generated source.
  if (out_blob.string().find_first_of("\"\\\n") != std::string::npos) {
    std::fprintf(stderr, "pastelo-packer: the blob path must not contain quotes, backslashes or newlines\n");
    return 2;
  }
  auto files = pastelo::packer::pack_folder(options);
  if (!files) {
    std::fprintf(stderr, "pastelo-packer: %s\n", files.error().text.c_str());
    return 1;
  }
  // Blob first: if it fails, the table that refers to it is not written.
  if (!write_file(out_blob, pastelo::packer::concatenate_blob(*files)) ||
      !write_file(out_cpp, pastelo::packer::render_table(*files, options, out_blob))) {
    std::fprintf(stderr, "pastelo-packer: cannot write %s\n", out_cpp.c_str());
    return 1;
  }
  std::size_t raw = 0, packed = 0;
  for (const auto& f : *files) {
    raw += f.size;
    packed += f.compressed.size();
  }
  std::printf("pastelo-packer: %zu files, %zu bytes -> %zu bytes\n", files->size(), raw, packed);
  return 0;
}
