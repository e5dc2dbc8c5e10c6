/*
 * Carries an announcement through three shapes: manifest to stored configuration, then stored
 * configuration to page record, each a plain field-by-field copy.
 */
#include "update/announcement.hpp"

#include "support/text.hpp"

namespace pastelo {

AnnouncementConfig to_announcement_config(const UpdateAnnouncement& announcement) {
  return {.text = announcement.text,
          .detail = announcement.detail,
          .link_text = announcement.link_text,
          .link_url = announcement.link_url};
}

AnnouncementData to_announcement_data(const AnnouncementConfig& announcement) {
  return {.detail = announcement.detail,
          .link_text = announcement.link_text,
          .link_url = announcement.link_url,
          .text = announcement.text};
}

std::optional<AnnouncementData> map_announcement(const std::optional<AnnouncementConfig>& announcement) {
  // Trimming serves this test alone: "  " counts as blank, while " Hi " goes on with its blanks.
  if (!announcement || text::trim(announcement->text).empty()) return std::nullopt;
  return to_announcement_data(*announcement);
}

}  // namespace pastelo
