#pragma once
// SHA-256 of the downloaded image and the manifest's expected digest.
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pastelo {

// 64 lowercase hexadecimal digits of the file's SHA-256, read in 8192-byte blocks.
[[nodiscard]] Result<std::string> compute_sha256_hex(const std::string& path);

// Drops a leading "sha256:"/"SHA256:", trims, lower-cases; must then be 64 hex digits.
// Error text: UPDATE_INFO_INCOMPLETE_TEXT.
[[nodiscard]] Result<std::string> normalize_expected_hash(std::string_view text);

}  // namespace pastelo
