#pragma once
// Request records of the command catalogue: what a command's `request` argument holds.
// Optional fields read as none when missing or null.
#include <optional>
#include <string>

namespace pastelo {

struct PingRequest {
  std::optional<std::string> message;
};

struct LoadConfigRequest {};
struct GetSettingsRequest {};
struct CheckUpdateRequest {};
struct StartUpdateRequest {};
struct SelectFolderRequest {};

struct SaveConfigRequest {
  std::optional<bool> clear_post_update_changelog;
  std::optional<std::string> dismissed_version;
  std::optional<std::string> locale;
  std::optional<std::string> save_path;
};

struct UpdateSavePathRequest {
  std::string save_path;
};

struct OpenExternalLinkRequest {
  std::string url;
};

}  // namespace pastelo
