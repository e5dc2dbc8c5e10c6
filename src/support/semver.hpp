#pragma once
// Semantic Versioning 2.0.0, strict, with build metadata as a last tie-breaker.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace pastelo {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // identifiers after '-'
  std::vector<std::string> build;  // identifiers after '+'

  // Precedence, then build metadata; equal only when all five parts are equal.
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer& a, const SemVer& b);
};

// No leading "v", no blanks, no leading zeros in the numbers or numeric pre-release identifiers.
[[nodiscard]] Result<SemVer> parse_semver(std::string_view text);

}  // namespace pastelo
