/*
 * Checks a download URL against the release server's origin; the added slash stops a longer host
 * name from matching.
 */
#include "update/download_url.hpp"

#include <string>

#include "support/text.hpp"

namespace pastelo {

bool is_allowed_download_url(std::string_view url, std::string_view release_server_origin) {
  const std::string_view stripped = text::trim(url);
  const std::string prefix = std::string(release_server_origin) + "/";
  return stripped.starts_with("https://") && stripped.starts_with(prefix);
}

}  // namespace pastelo
