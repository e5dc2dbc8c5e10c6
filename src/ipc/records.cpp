#include "ipc/records.hpp"

namespace pastelo {
namespace {

template <class T>
void put(RecordJson& j, const char* key, const std::optional<T>& value) {
  if (value) j[key] = *value;
}

RecordJson object() { return RecordJson::object(); }

}  // namespace

RecordJson to_json(const PingData& d) {
  RecordJson j = object();
  j["timestamp"] = d.timestamp;
  return j;
}

RecordJson to_json(const ConfigData& d) {
  RecordJson j = object();
  put(j, "changelog_shown", d.changelog_shown);
  j["config_version"] = d.config_version;
  put(j, "dismissed_version", d.dismissed_version);
  put(j, "last_known_changelog", d.last_known_changelog);
  put(j, "last_known_force", d.last_known_force);
  put(j, "last_known_version", d.last_known_version);
  put(j, "last_update_check", d.last_update_check);
  put(j, "locale", d.locale);
  put(j, "save_path", d.save_path);
  return j;
}

RecordJson to_json(const AnnouncementData& d) {
  RecordJson j = object();
  put(j, "detail", d.detail);
  put(j, "link_text", d.link_text);
  put(j, "link_url", d.link_url);
  j["text"] = d.text;
  return j;
}

RecordJson to_json(const SettingsData& d) {
  RecordJson j = object();
  if (d.announcement) j["announcement"] = to_json(*d.announcement);
  put(j, "save_path", d.save_path);
  j["version"] = d.version;
  return j;
}

RecordJson to_json(const CheckUpdateData& d) {
  RecordJson j = object();
  j["announcement_updated"] = d.announcement_updated;
  put(j, "changelog", d.changelog);
  put(j, "download_url", d.download_url);
  put(j, "file_hash", d.file_hash);
  j["force"] = d.force;
  j["has_update"] = d.has_update;
  put(j, "version", d.version);
  return j;
}

RecordJson to_json(const StartUpdateData& d) {
  RecordJson j = object();
  j["success"] = d.success;
  return j;
}

RecordJson to_json(const SelectFolderData& d) {
  RecordJson j = object();
  put(j, "selected_path", d.selected_path);
  return j;
}

RecordJson to_json(const UpdateSavePathData& d) {
  RecordJson j = object();
  j["save_path"] = d.save_path;
  return j;
}

RecordJson to_json(const OpenExternalLinkData& d) {
  RecordJson j = object();
  j["opened"] = d.opened;
  return j;
}

RecordJson to_json(const UpdateProgressEvent& d) {
  RecordJson j = object();
  put(j, "error_message", d.error_message);
  j["progress"] = d.progress;
  j["status"] = std::string(to_string(d.status));
  return j;
}

RecordJson to_json(const AnnouncementChangedEvent& d) {
  RecordJson j = object();
  j["announcement"] = to_json(d.announcement);
  return j;
}

std::string to_json_text(const RecordJson& value) {
  return value.dump(-1, ' ', false, RecordJson::error_handler_t::replace);
}

}  // namespace pastelo
