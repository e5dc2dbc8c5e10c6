#pragma once
// The events the back end sends to the page, and the statuses of "update-progress".
#include <optional>
#include <string_view>

namespace pastelo {

inline constexpr std::string_view UPDATE_CHECKED_EVENT = "update-checked";
inline constexpr std::string_view ANNOUNCEMENT_CHANGED_EVENT = "announcement-changed";
inline constexpr std::string_view UPDATE_PROGRESS_EVENT = "update-progress";
// Kept for a page that subscribes late (shell/event_bus.hpp).
inline constexpr std::string_view POST_UPDATE_CHANGELOG_EVENT = "post-update-changelog";

enum class UpdateStatus { downloading, installing, completed, failed };

constexpr std::string_view to_string(UpdateStatus status) {
  switch (status) {
    case UpdateStatus::downloading: return "downloading";
    case UpdateStatus::installing: return "installing";
    case UpdateStatus::completed: return "completed";
    case UpdateStatus::failed: return "failed";
  }
  return "failed";
}

constexpr std::optional<UpdateStatus> update_status_from(std::string_view text) {
  for (auto status :
       {UpdateStatus::downloading, UpdateStatus::installing, UpdateStatus::completed, UpdateStatus::failed})
    if (to_string(status) == text) return status;
  return std::nullopt;
}

}  // namespace pastelo
