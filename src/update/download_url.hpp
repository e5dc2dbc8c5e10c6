#pragma once
#include <string_view>

namespace pastelo {

// The download-URL rule: with Unicode white space trimmed from both ends, the URL begins
// with "https://" and with ORIGIN + "/" (byte for byte, case-sensitive).
bool is_allowed_download_url(std::string_view url, std::string_view release_server_origin);

}  // namespace pastelo
