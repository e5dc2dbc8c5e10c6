#pragma once
// get_settings and update_save_path, run as background tasks.
#include <string>

#include "commands/call.hpp"
#include "commands/requests.hpp"

namespace pastelo {

// "v" followed by the application's version.
std::string settings_version_text();

[[nodiscard]] CommandResult get_settings_command(const CommandCall& call, const GetSettingsRequest& request);

// Stores the trimmed path; a blank one is refused. The folder is not checked.
[[nodiscard]] CommandResult update_save_path_command(const CommandCall& call, const UpdateSavePathRequest& request);

}  // namespace pastelo
