/*
 * Turns plain structs into JSON objects by walking the list each one returns from fields():
 * to_json visits it through for_each_field, and json_value picks the form of each value, calling
 * to_json again for a nested record. That list, not the order of the members, decides the keys and
 * their order, so a member missing from it never reaches the JSON. EVENT_PAYLOADS ties event names
 * to record types at compile time.
 */
#pragma once
// Data and event records of the command catalogue and their JSON form: fields in the
// listed order (ipc/fields.hpp), absent optional fields left out (never null), integers as
// int64.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/events.hpp"
#include "ipc/fields.hpp"

namespace pastelo {

// Records keep their fields in the listed order.
using RecordJson = nlohmann::ordered_json;

struct PingData {
  std::int64_t timestamp = 0;
  static constexpr auto fields() { return std::tuple{field("timestamp", &PingData::timestamp)}; }
};

struct ConfigData {
  // Three states: absent leaves the key out, while false is written as false.
  std::optional<bool> changelog_shown;
  // Required, so it is written even when nothing else is set: a default record gives
  // {"config_version":1}.
  std::int64_t config_version = 1;
  std::optional<std::string> dismissed_version;
  // An empty list is not the same as an absent one: it is written as [].
  std::optional<std::vector<std::string>> last_known_changelog;
  std::optional<bool> last_known_force;
  std::optional<std::string> last_known_version;
  std::optional<std::string> last_update_check;
  std::optional<std::string> locale;
  std::optional<std::string> save_path;
  static constexpr auto fields() {
    return std::tuple{field("changelog_shown", &ConfigData::changelog_shown),
                      field("config_version", &ConfigData::config_version),
                      field("dismissed_version", &ConfigData::dismissed_version),
                      field("last_known_changelog", &ConfigData::last_known_changelog),
                      field("last_known_force", &ConfigData::last_known_force),
                      field("last_known_version", &ConfigData::last_known_version),
                      field("last_update_check", &ConfigData::last_update_check),
                      field("locale", &ConfigData::locale),
                      field("save_path", &ConfigData::save_path)};
  }
};

struct AnnouncementData {
  std::optional<std::string> detail;
  std::optional<std::string> link_text;
  std::optional<std::string> link_url;
  std::string text;
  // Compares member by member, so an absent detail differs from an empty one.
  friend bool operator==(const AnnouncementData&, const AnnouncementData&) = default;
  static constexpr auto fields() {
    return std::tuple{field("detail", &AnnouncementData::detail), field("link_text", &AnnouncementData::link_text),
                      field("link_url", &AnnouncementData::link_url), field("text", &AnnouncementData::text)};
  }
};

struct SettingsData {
  // A nested record: when present it becomes an object of its own under "announcement", with its
  // own absent fields left out.
  std::optional<AnnouncementData> announcement;
  std::optional<std::string> save_path;
  std::string version;
  static constexpr auto fields() {
    return std::tuple{field("announcement", &SettingsData::announcement), field("save_path", &SettingsData::save_path),
                      field("version", &SettingsData::version)};
  }
};

// A default record already reads as "no update":
// {"announcement_updated":false,"force":false,"has_update":false}.
struct CheckUpdateData {
  bool announcement_updated = false;
  std::optional<std::vector<std::string>> changelog;
  std::optional<std::string> download_url;
  std::optional<std::string> file_hash;
  bool force = false;
  bool has_update = false;
  std::optional<std::string> version;
  friend bool operator==(const CheckUpdateData&, const CheckUpdateData&) = default;
  static constexpr auto fields() {
    return std::tuple{field("announcement_updated", &CheckUpdateData::announcement_updated),
                      field("changelog", &CheckUpdateData::changelog),
                      field("download_url", &CheckUpdateData::download_url),
                      field("file_hash", &CheckUpdateData::file_hash),
                      field("force", &CheckUpdateData::force),
                      field("has_update", &CheckUpdateData::has_update),
                      field("version", &CheckUpdateData::version)};
  }
};

struct StartUpdateData {
  bool success = true;
  static constexpr auto fields() { return std::tuple{field("success", &StartUpdateData::success)}; }
};

struct SelectFolderData {
  // When absent the whole record is {}, so the reader must test for the key rather than for null.
  std::optional<std::string> selected_path;
  static constexpr auto fields() { return std::tuple{field("selected_path", &SelectFolderData::selected_path)}; }
};

struct UpdateSavePathData {
  std::string save_path;
  static constexpr auto fields() { return std::tuple{field("save_path", &UpdateSavePathData::save_path)}; }
};

struct OpenExternalLinkData {
  bool opened = true;
  static constexpr auto fields() { return std::tuple{field("opened", &OpenExternalLinkData::opened)}; }
};

struct UpdateProgressEvent {
  std::optional<std::string> error_message;  // said in the user's language
  std::int64_t progress = 0;
  UpdateStatus status = UpdateStatus::downloading;
  // With "failed", where the page must tell the case apart: its word (texts/user_texts.hpp).
  std::optional<std::string> error_reason;
  // Lets two progress records be compared as a whole, error texts included.
  friend bool operator==(const UpdateProgressEvent&, const UpdateProgressEvent&) = default;
  // error_reason is declared last but written second; positional initializers follow the members,
  // the JSON follows this list. A default record gives {"progress":0,"status":"downloading"}.
  static constexpr auto fields() {
    return std::tuple{field("error_message", &UpdateProgressEvent::error_message),
                      field("error_reason", &UpdateProgressEvent::error_reason),
                      field("progress", &UpdateProgressEvent::progress), field("status", &UpdateProgressEvent::status)};
  }
};

struct AnnouncementChangedEvent {
  AnnouncementData announcement;
  static constexpr auto fields() { return std::tuple{field("announcement", &AnnouncementChangedEvent::announcement)}; }
};

namespace detail {

// Converts one value that is present; to_json has already unwrapped the optional. The to_json
// called here is declared further down and is found at instantiation through the argument's
// namespace, so a record must live in pastelo itself.
template <class T>
RecordJson json_value(const T& value) {
  if constexpr (FieldRecord<T>) {
    return to_json(value);
  } else if constexpr (std::is_same_v<T, UpdateStatus>) {
    // Without this branch the JSON library would write the enum as its number, 0 for downloading.
    // Another enum used in a record needs a branch of its own.
    return std::string(to_string(value));
  } else {
    // Strings, numbers, bools and lists of strings convert by themselves. A list of records would
    // not compile here, as the library has no conversion for its elements.
    return value;
  }
}

}  // namespace detail

// The record as a JSON object: its fields in order, absent optional ones left out.
template <FieldRecord Record>
RecordJson to_json(const Record& record) {
  // Starts as an object because a default RecordJson is null, which is what a record with no field
  // present would otherwise become.
  RecordJson j = RecordJson::object();
  for_each_field(record, [&](std::string_view key, const auto& value) {
    // Decided by the member's type, not its value: only an optional can be left out, so a required
    // bool that is false, such as has_update, is still written.
    if constexpr (is_optional_v<std::remove_cvref_t<decltype(value)>>) {
      if (value) j[std::string(key)] = detail::json_value(*value);
    } else {
      j[std::string(key)] = detail::json_value(value);
    }
  });
  return j;
}

// Every event the back end sends, with the record it carries.
template <class Record>
struct EventPayload {
  using Payload = Record;
  // Identifies the entry: two events may carry the same record, so the Payload type alone does
  // not.
  std::string_view event;
};

// A tuple rather than an array, since entries with different records have different types. A new
// event needs an entry here to have its record type listed.
inline constexpr std::tuple EVENT_PAYLOADS{
    EventPayload<CheckUpdateData>{UPDATE_CHECKED_EVENT},
    EventPayload<AnnouncementChangedEvent>{ANNOUNCEMENT_CHANGED_EVENT},
    EventPayload<CheckUpdateData>{POST_UPDATE_CHANGELOG_EVENT},
    EventPayload<UpdateProgressEvent>{UPDATE_PROGRESS_EVENT},
};

// Compact JSON text (non-ASCII written as is).
std::string to_json_text(const RecordJson& value);

}  // namespace pastelo
