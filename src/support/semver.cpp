/*
 * Parses strict version strings and orders the results. parse_semver cuts the text from its end
 * inward, build metadata first and pre-release next, then checks the three numbers and the
 * identifier lists and returns the first error it meets. Comparison walks the same parts in order
 * of weight, with helpers that return -1, 0 or 1 until the result becomes a std::strong_ordering.
 */
#include "support/semver.hpp"

#include <charconv>

namespace pastelo {
namespace {

// False for an empty string, so "1..3" fails at its minor number.
bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return true;
}

Result<std::uint64_t> parse_number(std::string_view s, std::string_view what) {
  if (!is_digits(s)) return fail("invalid " + std::string(what) + " version number");
  if (s.size() > 1 && s[0] == '0') return fail("invalid leading zero in " + std::string(what) + " version number");
  std::uint64_t v = 0;
  // The digits are checked already, so what can still fail is the range: 18446744073709551615 is
  // taken, 18446744073709551616 is refused.
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size())
    return fail("value of " + std::string(what) + " version number exceeds u64");
  return v;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view s, bool pre_release) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    // The last round finds no dot and takes the rest. Empty pieces reach the check below, so "",
    // "a..b" and "a." all fail.
    std::size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!is_identifier(id)) {
      return fail(std::string(pre_release ? "invalid pre-release identifier" : "invalid build metadata identifier") +
                  (id.empty() ? ": empty identifier" : ""));
    }
    // Refuses "01" but takes "0" and "01a"; build metadata such as "001" is not held to this.
    if (pre_release && id.size() > 1 && id[0] == '0' && is_digits(id))
      return fail("invalid leading zero in pre-release identifier");
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Numeric identifiers compare numerically and below alphanumeric ones.
int compare_identifier(const std::string& a, const std::string& b) {
  bool an = is_digits(a);
  bool bn = is_digits(b);
  if (an && bn) {
    std::string_view sa = a, sb = b;
    while (sa.size() > 1 && sa[0] == '0') sa.remove_prefix(1);
    while (sb.size() > 1 && sb[0] == '0') sb.remove_prefix(1);
    // Without leading zeros the longer number is the larger, so "10" beats "9" by length alone.
    // Nothing is converted, so identifiers too long for a u64 compare correctly too.
    if (sa.size() != sb.size()) return sa.size() < sb.size() ? -1 : 1;
    int c = sa.compare(sb);
    if (c != 0) return c < 0 ? -1 : 1;
    return a == b ? 0 : (a.size() < b.size() ? -1 : 1);  // "01" vs "1" in build metadata: keep a total order
  }
  if (an) return -1;
  if (bn) return 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    int c = compare_identifier(a[i], b[i]);
    if (c != 0) return c;
  }
  if (a.size() == b.size()) return 0;
  // A list that is the beginning of the other is lower: alpha comes before alpha.1.
  return a.size() < b.size() ? -1 : 1;
}

std::strong_ordering to_ordering(int c) {
  return c < 0 ? std::strong_ordering::less : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semver version");
  std::string_view rest = text;
  std::string_view build_part;
  bool has_build = false;
  // Cut off before the search for '-', since build metadata may hold one: 1.0.0+a-b has no
  // pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    build_part = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    has_build = true;
  }
  std::string_view pre_part;
  bool has_pre = false;
  // The first dash ends the numbers and later ones belong to the identifiers: 1.0.0-a-b has the
  // single identifier a-b.
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    pre_part = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre = true;
  }
  SemVer v;
  std::size_t d1 = rest.find('.');
  std::size_t d2 = d1 == std::string_view::npos ? d1 : rest.find('.', d1 + 1);
  if (d1 == std::string_view::npos || d2 == std::string_view::npos)
    return fail("unexpected end of input while parsing version, expected MAJOR.MINOR.PATCH");
  auto major = parse_number(rest.substr(0, d1), "major");
  if (!major) return fail(major.error());
  auto minor = parse_number(rest.substr(d1 + 1, d2 - d1 - 1), "minor");
  if (!minor) return fail(minor.error());
  auto patch = parse_number(rest.substr(d2 + 1), "patch");
  if (!patch) return fail(patch.error());
  v.major = *major, v.minor = *minor, v.patch = *patch;
  // The flag tells "1.0.0-" from "1.0.0": the first still has its empty list parsed, and fails.
  if (has_pre) {
    auto ids = parse_identifiers(pre_part, true);
    if (!ids) return fail(ids.error());
    v.pre = std::move(*ids);
  }
  if (has_build) {
    auto ids = parse_identifiers(build_part, false);
    if (!ids) return fail(ids.error());
    v.build = std::move(*ids);
  }
  return v;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release is lower than the release itself.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (int c = compare_lists(a.pre, b.pre); c != 0) return to_ordering(c);
  // Build metadata: not part of precedence, but our last tie-breaker (empty lowest).
  return to_ordering(compare_lists(a.build, b.build));
}

// Agrees with <=>, because compare_identifier returns 0 for identical strings only.
bool operator==(const SemVer& a, const SemVer& b) {
  return a.major == b.major && a.minor == b.minor && a.patch == b.patch && a.pre == b.pre && a.build == b.build;
}

}  // namespace pastelo
