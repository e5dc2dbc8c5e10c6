#pragma once
// Data and event records of the command catalogue and their JSON form: fields in the
// listed order, absent optional fields left out (never null), integers as int64.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/events.hpp"

namespace pastelo {

// Records keep their fields in the listed order.
using RecordJson = nlohmann::ordered_json;

struct PingData {
  std::int64_t timestamp = 0;
};

struct ConfigData {
  std::optional<bool> changelog_shown;
  std::int64_t config_version = 1;
  std::optional<std::string> dismissed_version;
  std::optional<std::vector<std::string>> last_known_changelog;
  std::optional<bool> last_known_force;
  std::optional<std::string> last_known_version;
  std::optional<std::string> last_update_check;
  std::optional<std::string> locale;
  std::optional<std::string> save_path;
};

struct AnnouncementData {
  std::optional<std::string> detail;
  std::optional<std::string> link_text;
  std::optional<std::string> link_url;
  std::string text;
  friend bool operator==(const AnnouncementData&, const AnnouncementData&) = default;
};

struct SettingsData {
  std::optional<AnnouncementData> announcement;
  std::optional<std::string> save_path;
  std::string version;
};

struct CheckUpdateData {
  bool announcement_updated = false;
  std::optional<std::vector<std::string>> changelog;
  std::optional<std::string> download_url;
  std::optional<std::string> file_hash;
  bool force = false;
  bool has_update = false;
  std::optional<std::string> version;
  friend bool operator==(const CheckUpdateData&, const CheckUpdateData&) = default;
};

struct StartUpdateData {
  bool success = true;
};

struct SelectFolderData {
  std::optional<std::string> selected_path;
};

struct UpdateSavePathData {
  std::string save_path;
};

struct OpenExternalLinkData {
  bool opened = true;
};

struct UpdateProgressEvent {
  std::optional<std::string> error_message;
  std::int64_t progress = 0;
  UpdateStatus status = UpdateStatus::downloading;
  friend bool operator==(const UpdateProgressEvent&, const UpdateProgressEvent&) = default;
};

struct AnnouncementChangedEvent {
  AnnouncementData announcement;
};

RecordJson to_json(const PingData&);
RecordJson to_json(const ConfigData&);
RecordJson to_json(const AnnouncementData&);
RecordJson to_json(const SettingsData&);
RecordJson to_json(const CheckUpdateData&);
RecordJson to_json(const StartUpdateData&);
RecordJson to_json(const SelectFolderData&);
RecordJson to_json(const UpdateSavePathData&);
RecordJson to_json(const OpenExternalLinkData&);
RecordJson to_json(const UpdateProgressEvent&);
RecordJson to_json(const AnnouncementChangedEvent&);

// Compact JSON text (non-ASCII written as is).
std::string to_json_text(const RecordJson& value);

}  // namespace pastelo
