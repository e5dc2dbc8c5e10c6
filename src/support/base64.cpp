/*
 * Converts bytes to base64 text and back, moving three bytes and four characters at a time through
 * one 24-bit integer. ALPHABET and value_of are inverse mappings and must change together.
 * Decoding stops at the first irregularity and returns nothing, not even the part already read.
 */
#include "support/base64.hpp"

#include <cstdint>

namespace pastelo::base64 {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for '=' too, so padding anywhere but at the end makes decode fail.
int value_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts keep a negative char from sign-extending into the upper bits, which would index
    // outside ALPHABET. "Man" becomes 0x4D616E, split into 19, 22, 5, 46: "TWFu".
    const std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += ALPHABET[n >> 18];
    out += ALPHABET[(n >> 12) & 63];
    out += ALPHABET[(n >> 6) & 63];
    out += ALPHABET[n & 63];
  }
  // One or two bytes are left, and the absent ones count as zero bits: "M" gives 0x4D0000, then 19
  // and 16, so "TQ==".
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += ALPHABET[n >> 18];
    out += ALPHABET[(n >> 12) & 63];
    out += rest == 2 ? ALPHABET[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> decode(std::string_view text) {
  // Empty text passes this test, skips the loop and decodes to an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const std::string_view group = text.substr(i, 4);
    // Padding only at the very end: "xx==" or "xxx=".
    const std::size_t pad = last && group[3] == '=' ? (group[2] == '=' ? 2 : 1) : 0;
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // Padding adds six zero bits, so n always ends up 24 bits wide and the shifts below fit
      // every group.
      if (k >= 4 - pad) {
        n <<= 6;
        continue;
      }
      const int v = value_of(group[k]);
      if (v < 0) return std::nullopt;
      n = n << 6 | static_cast<std::uint32_t>(v);
    }
    out += static_cast<char>(n >> 16);
    if (pad == 2) {
      // "TQ==" gives 0x4D0000 and passes; "TR==" gives 0x4D1000 and is refused, although its first
      // byte is the same.
      if (n & 0xFFFF) return std::nullopt;  // stray bits: another text would read the same
      break;
    }
    out += static_cast<char>((n >> 8) & 0xFF);
    if (pad == 1) {
      if (n & 0xFF) return std::nullopt;
      break;
    }
    out += static_cast<char>(n & 0xFF);
  }
  return out;
}

}  // namespace pastelo::base64
