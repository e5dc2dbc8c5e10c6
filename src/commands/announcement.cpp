/*
 * Turns a stored announcement into the page's record, using the trimmed text only to test for
 * blankness before the four fields are copied as stored.
 */
#include "commands/announcement.hpp"

#include "support/text.hpp"

namespace pastelo {

std::optional<AnnouncementData> map_announcement(const std::optional<AnnouncementConfig>& announcement) {
  if (!announcement || text::trim(announcement->text).empty()) return std::nullopt;
  AnnouncementData data;
  data.detail = announcement->detail;
  data.link_text = announcement->link_text;
  data.link_url = announcement->link_url;
  data.text = announcement->text;
  return data;
}

}  // namespace pastelo
