#pragma once
// An embedded-file map built in memory (Brotli-compressed like the packer's), for tests.
#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "assets/embedded_files.hpp"
#include "packer.hpp"

namespace pastelo::testing {

class FileMapFixture {
 public:
  explicit FileMapFixture(const std::map<std::string, std::string>& files) {
    for (const auto& [path, data] : files) {
      const auto& paths = paths_.emplace_back(path);
      const auto& compressed = compressed_.emplace_back(packer::brotli_compress(data, 5).value());
      entries_.push_back(
          {paths, {reinterpret_cast<const unsigned char*>(compressed.data()), compressed.size()}, data.size(), ""});
    }
  }
  assets::EmbeddedFileMap map() const { return entries_; }

 private:
  std::deque<std::string> paths_;
  std::deque<std::string> compressed_;
  std::vector<assets::EmbeddedFile> entries_;  // std::map keeps them sorted by path
};

}  // namespace pastelo::testing
