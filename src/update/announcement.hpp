#pragma once
// The vendor's announcement on its way from the manifest to the store and to the page.
#include <optional>

#include "config/app_config.hpp"
#include "ipc/records.hpp"
#include "update/manifest.hpp"

namespace pastelo {

AnnouncementConfig to_announcement_config(const UpdateAnnouncement& announcement);
AnnouncementData to_announcement_data(const AnnouncementConfig& announcement);

// The stored announcement as the settings panel sees it: none when there is none or its
// text is blank; otherwise the four values unchanged (text untrimmed, link not checked).
std::optional<AnnouncementData> map_announcement(const std::optional<AnnouncementConfig>& announcement);

}  // namespace pastelo
