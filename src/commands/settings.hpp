#pragma once
// get_settings and update_save_path, run on the worker pool (bodies declared in
// commands/handlers.hpp). update_save_path stores the trimmed path; a blank one is refused.
// The folder is not checked.
#include <string>

namespace pastelo {

// "v" followed by the application's version.
std::string settings_version_text();

}  // namespace pastelo
