#pragma once
// Download of the update image into the temporary directory, then its verification.
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_handle.hpp"
#include "support/result.hpp"

namespace pastelo {

// The part after the last "/" (the whole URL without one); "pastelo-update" when that
// part is empty, "." or "..".
std::string file_name_from_url(std::string_view url);

// TMPDIR when set and not empty, else the platform's default temporary directory.
std::string download_directory();

// Streams the body to DIR/NAME with "downloading" events, then checks the SHA-256 digest.
// Returns the path of the verified file. An absent or blank digest is refused whether
// forced or not (the file is deleted).
[[nodiscard]] Result<std::string> download_update(const AppHandlePtr& app, const std::string& url,
                                                  const std::optional<std::string>& expected_hash,
                                                  const std::optional<std::string>& version, bool force);

}  // namespace pastelo
