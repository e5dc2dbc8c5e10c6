#pragma once
#include <optional>

#include "config/app_config.hpp"
#include "ipc/records.hpp"

namespace pastelo {

// The stored announcement as the settings panel sees it: none when there is none or its
// text is blank; otherwise the four values unchanged (text untrimmed, link not checked).
std::optional<AnnouncementData> map_announcement(const std::optional<AnnouncementConfig>& announcement);

}  // namespace pastelo
