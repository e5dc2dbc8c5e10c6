/*
 * Fills the update settings from build-time constants and the path of the running executable.
 */
#include "pastelo/build_settings.hpp"
#include "shell/app_handle.hpp"
#include "support/file_swap.hpp"

namespace pastelo {

UpdateSettings default_update_settings() {
  UpdateSettings settings;
  settings.release_server_origin = std::string(build::release_server_origin);
  settings.app_version = std::string(build::app_version);
  settings.platform = std::string(build::platform);
  settings.release_public_key_pem = std::string(build::release_public_key_pem);
  // A failed lookup is not reported here: executable_path just keeps its default value.
  if (auto self = current_executable_path()) settings.executable_path = std::move(*self);
  return settings;
}

}  // namespace pastelo
