#pragma once
// Installation of a verified disk image with the system's hdiutil and cp (found on PATH).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pastelo {

// Mounts the image, copies its first .app bundle into /Applications/, unmounts it.
// Each program is stopped after `limit` (UpdateSettings::install_step_limit).
[[nodiscard]] Status install_macos(const std::string& dmg_path, std::chrono::milliseconds limit);
[[nodiscard]] Status detach_dmg(const std::string& mount_point, std::chrono::milliseconds limit);

// The last white-space token of the first output line whose last token starts "/Volumes/".
std::optional<std::string> find_mount_point(std::string_view attach_output);
// True for a file name whose extension is "app" in any ASCII case (".app" alone has none).
bool has_app_extension(std::string_view file_name);

}  // namespace pastelo
