#pragma once
// The release server's manifest, update.json.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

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

struct UpdateConfig {
  std::string version;
  bool force = false;
  std::vector<std::string> changelog;
  std::string download_url;
  std::string download_url_mac;
  std::optional<std::string> file_hash;
  std::optional<std::string> file_hash_mac;
  // Base64 Ed25519 signatures of the release statements (update/signature.hpp): `signature`
  // for the generic image, `signature_mac` for the macOS one. Readers without them ignore
  // the keys.
  std::optional<std::string> signature;
  std::optional<std::string> signature_mac;
  std::optional<UpdateAnnouncement> announcement;
};

// One platform's part of the manifest: "linux" reads the generic keys, "macos" the *_mac
// ones.
struct PlatformKeys {
  std::string_view download_url;
  std::string_view file_hash;
  std::string_view signature;
};
struct PlatformRelease {
  std::string download_url;
  std::optional<std::string> file_hash;
  std::optional<std::string> signature;
};
inline constexpr std::string_view PLATFORMS[] = {"linux", "macos"};
// None for a platform without manifest keys.
std::optional<PlatformKeys> platform_keys(std::string_view platform);
std::optional<PlatformRelease> platform_release(const UpdateConfig& manifest, std::string_view platform);

// Keys in any order, unknown keys ignored, optional null = absent; a missing required key,
// a key that occurs twice in an object and a value of the wrong type are errors.
[[nodiscard]] Result<UpdateConfig> parse_update_config(std::string_view json_text);

}  // namespace pastelo
