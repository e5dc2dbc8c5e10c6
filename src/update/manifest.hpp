#pragma once
// The release server's manifest, update.json.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "update/profiles.hpp"

namespace pastelo {

// A manifest is a few kilobytes; a larger answer is not read.
inline constexpr std::size_t MAX_MANIFEST_BYTES = 1024 * 1024;
// Where the release server keeps it, below its origin.
inline constexpr std::string_view MANIFEST_PATH = "/pastelo/update.json";

struct UpdateAnnouncement {
  std::string text;
  std::optional<std::string> detail;
  std::optional<std::string> link_text;
  std::optional<std::string> link_url;
};

// One profile's image, read under the profile's keys (update/profiles.hpp).
struct PlatformRelease {
  std::string download_url;  // empty when a profile's optional key is absent
  std::optional<std::string> file_hash;
  // Base64 Ed25519 signature of the release statement (update/signature.hpp). Readers
  // without it ignore the key.
  std::optional<std::string> signature;
};

struct UpdateConfig {
  std::string version;
  bool force = false;
  std::vector<std::string> changelog;
  // One per update profile, in the order of update_profiles().
  std::vector<PlatformRelease> releases;
  std::optional<UpdateAnnouncement> announcement;

  // The image of the profile named `profile`; null for a name without a row.
  const PlatformRelease* release(std::string_view profile) const;
};

enum class ManifestError {
  not_json,       // not JSON at all
  too_deep,       // nested deeper than the reader goes
  not_object,     // JSON, but not an object
  duplicate_key,  // a key twice in one object
  missing_key,    // a required key is not there
  wrong_type,     // a value of the wrong JSON type (a required null included)
};
std::string_view error_kind_name(ManifestError kind);

// Keys in any order, unknown keys ignored, optional null = absent; a missing required key,
// a key that occurs twice in an object and a value of the wrong type are errors. The image
// keys are every profile's.
[[nodiscard]] Result<UpdateConfig> parse_update_config(std::string_view json_text);

}  // namespace pastelo
