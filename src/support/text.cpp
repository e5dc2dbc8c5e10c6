/*
 * Handles UTF-8 text one code point at a time, through a strict decoder that reports bad bytes as
 * length 0. Each caller decides what such a byte means: it ends trimming, stays inside a token,
 * counts as one, makes the text invalid or is replaced. The ASCII lowering and percent decoding
 * work on plain bytes instead.
 */
#include "support/text.hpp"

namespace pastelo::text {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;  // 0 when the bytes at the position are not valid UTF-8
};

// The position must lie inside the text: s[i] is read before any length check.
Decoded decode(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len;
  char32_t cp;
  char32_t min;
  // The lead byte gives the length, its share of the bits, and the smallest value that needs this
  // length.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {0, 0};
  }
  if (i + len > s.size()) return {0, 0};
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80. Surrogates and values past
  // 0x10FFFF are refused too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, len};
}

// Length of the white-space code point ending at `end`, or 0.
std::size_t white_space_before(std::string_view s, std::size_t end) {
  // Steps back until a sequence ends exactly at `end`. For U+3000 (E3 80 80) lengths 1 and 2 start
  // on continuation bytes and fail, and 3 fits.
  for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
    Decoded d = decode(s, end - len);
    if (d.length == len) return is_white_space(d.code_point) ? len : 0;
  }
  return 0;
}

}  // namespace

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    Decoded d = decode(s, begin);
    if (d.length == 0 || !is_white_space(d.code_point)) break;
    begin += d.length;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t len = white_space_before(s, end);
    if (len == 0) break;
    end -= len;
  }
  return s.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  std::size_t start = 0;
  while (i < s.size()) {
    Decoded d = decode(s, i);
    // An invalid byte moves on by one and stays in the current token.
    std::size_t len = d.length == 0 ? 1 : d.length;
    if (d.length != 0 && is_white_space(d.code_point)) {
      // Nothing lies between two neighbouring blanks, so no empty token is stored.
      if (i > start) tokens.push_back(s.substr(start, i - start));
      start = i + len;
    }
    i += len;
  }
  if (s.size() > start) tokens.push_back(s.substr(start));
  return tokens;
}

std::size_t count_code_points(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    Decoded d = decode(s, i);
    i += d.length == 0 ? 1 : d.length;
  }
  return count;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    Decoded d = decode(s, i);
    if (d.length == 0) return false;
    i += d.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Decoded d = decode(s, i);
    if (d.length == 0) {
      // U+FFFD in UTF-8, once per invalid byte: a cut-off E3 80 gives two.
      out.append("\xEF\xBF\xBD");
      ++i;
    } else {
      out.append(s.substr(i, d.length));
      i += d.length;
    }
  }
  return out;
}

std::string to_lower_ascii(std::string_view s) {
  std::string out(s);
  // Bytes of multi-byte characters lie outside A to Z and stay as they are.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must be inside the text: "%4" at the end is copied unchanged.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int high = hex_value(s[i + 1]), low = hex_value(s[i + 2]);
      if (high >= 0 && low >= 0) {
        // "%41" gives 4 * 16 + 1 = 65, the letter A.
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace pastelo::text
