#pragma once
// SHA-256 of the downloaded image and the manifest's expected digest.
#include <memory>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pastelo {

enum class DigestError {
  unavailable,  // OpenSSL gives no SHA-256
  open,         // the file cannot be opened
  read,         // it cannot be read to the end
  malformed,    // an expected digest that is no SHA-256 digest
};
std::string_view error_kind_name(DigestError kind);

// SHA-256 over bytes as they arrive.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  // 64 lowercase hexadecimal digits; the object is spent afterwards.
  [[nodiscard]] Result<std::string> hex_digest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// 64 lowercase hexadecimal digits of the file's SHA-256, read in 8192-byte blocks.
[[nodiscard]] Result<std::string> compute_sha256_hex(const std::string& path);

// Drops a leading "sha256:"/"SHA256:", trims, lower-cases; must then be 64 hex digits.
// Error text: UPDATE_INFO_INCOMPLETE_TEXT.
[[nodiscard]] Result<std::string> normalize_expected_hash(std::string_view text);

}  // namespace pastelo
