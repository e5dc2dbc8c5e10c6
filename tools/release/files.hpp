#pragma once
// Files of the release tool: progress on a terminal, image digests, small reads, and
// replacing a file all at once.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pastelo::release {

// "LABEL: 42% (12.0 of 28.5 MiB)" on standard error, rewritten in place, only when standard
// error is a terminal and the work is large enough to wait for; silent otherwise.
class Progress {
 public:
  Progress(std::string label, std::uint64_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void advance(std::uint64_t bytes);
  // Ends the line (also done by the destructor).
  void finish();

 private:
  void draw();
  std::string label_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  int shown_ = -1;
  bool active_;
};

// 64 lowercase hexadecimal digits of the file's SHA-256 (the app's digest code), with
// progress for a large file.
// `label` names the file in the progress line (its own name when empty).
[[nodiscard]] Result<std::string> hash_image(const std::string& path, const std::string& label = {});

// The whole file, refused when larger than `max_bytes`.
[[nodiscard]] Result<std::string> read_text_file(const std::string& path, std::size_t max_bytes);

// A new file beside PATH (same folder, so the rename is atomic), written and flushed to
// disk; commit() renames it over PATH. Until then PATH is untouched, and a file never
// committed is removed.
class ReplacementFile {
 public:
  [[nodiscard]] static Result<ReplacementFile> write(const std::string& path, std::string_view content, mode_t mode);
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ~ReplacementFile();
  const std::string& temporary_path() const { return temp_; }
  [[nodiscard]] Status commit();

 private:
  ReplacementFile(std::string temp, std::string target) : temp_(std::move(temp)), target_(std::move(target)) {}
  std::string temp_;
  std::string target_;
};

// The folder of PATH ("." for a bare name).
std::string folder_of(const std::string& path);
// The last component of PATH.
std::string name_of(const std::string& path);

}  // namespace pastelo::release
