/*
 * Packs a small temporary folder and checks which files are taken, their order, their compressed
 * bytes and the hash recorded for scripts. Each test gets a fresh folder that is deleted
 * afterwards, so tests can run in any order.
 */
#include "packer.hpp"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace pastelo::packer {
namespace {

namespace fs = std::filesystem;

class PackerFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/pastelo-packer-XXXXXX";
    root_ = mkdtemp(pattern);
    write("index.html", "<!doctype html><div id=\"root\"></div>");
    write("assets/index.js", "");
    write("fonts/icons.woff2", std::string(4096, '\x7f'));
    write(".DS_Store", std::string(6148, '\0'));
    write("styles/.DS_Store", "meta");
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const std::string& relative, const std::string& data) {
    fs::create_directories((root_ / relative).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the data is on file
    // before pack_folder reads it.
    std::ofstream(root_ / relative, std::ios::binary) << data;
  }
  fs::path root_;
};

TEST_F(PackerFolder, PacksEveryFileButDesktopMetadataInPathOrder) {
  auto files = pack_folder({root_, "blob", "files", 5});
  ASSERT_TRUE(files) << files.error();
  std::vector<std::string> paths;
  for (const auto& f : *files) paths.push_back(f.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/assets/index.js", "/fonts/icons.woff2", "/index.html"}));
}

TEST_F(PackerFolder, CompressedBytesDecodeToTheOriginal) {
  auto files = pack_folder({root_, "blob", "files", 11});
  ASSERT_TRUE(files);
  for (const auto& f : *files) {
    // The buffer has exactly the recorded size. If that is too small, decoding fails; if it is too
    // large, the zero bytes left at the end make the comparison below fail.
    std::string out(f.size, '\0');
    std::size_t out_size = out.size();
    ASSERT_EQ(BrotliDecoderDecompress(f.compressed.size(), reinterpret_cast<const uint8_t*>(f.compressed.data()),
                                      &out_size, reinterpret_cast<uint8_t*>(out.data())),
              BROTLI_DECODER_RESULT_SUCCESS);
    // The leading slash must go: joining root_ with an absolute path would drop root_ altogether.
    std::ifstream in(root_ / f.path.substr(1), std::ios::binary);
    EXPECT_EQ(out, std::string(std::istreambuf_iterator<char>(in), {})) << f.path;
  }
}

TEST_F(PackerFolder, RecordsTheContentSecurityHashOfScripts) {
  auto files = pack_folder({root_, "blob", "files", 5});
  ASSERT_TRUE(files);
  // Relies on the path order: the first file is the empty "/assets/index.js", whose SHA-256 in
  // Base64 is this known value, and the last is "/index.html", which gets no hash.
  EXPECT_EQ(files->front().csp_hash, "sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");  // empty script
  EXPECT_EQ(files->back().csp_hash, "");
}

TEST(Packer, RefusesAMissingFolder) { EXPECT_FALSE(pack_folder({"/nonexistent/pastelo", "b", "f", 5})); }

}  // namespace
}  // namespace pastelo::packer
