#pragma once
// Update archives for tests, written with libarchive: any entry a hostile image could hold.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pastelo::testing {

struct ArchiveEntry {
  enum class Kind { file, folder, symlink, hardlink, device, fifo };
  std::string name;
  Kind kind = Kind::file;
  std::string content;  // file data; link target for links
  mode_t mode = 0644;
  std::uint64_t sparse_size = 0;  // a file of this size holding `content` at its start, the rest a hole
};

// A gzip-compressed tar archive (pax format) of `entries`, in order.
void write_archive(const std::filesystem::path& path, const std::vector<ArchiveEntry>& entries);

// The install tree of a version: pastelo/bin/pastelo-app answering --version, a desktop
// entry and the installation marker.
std::vector<ArchiveEntry> install_tree(const std::string& version, const std::string& top = "pastelo");

}  // namespace pastelo::testing
