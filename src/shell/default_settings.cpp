#include "pastelo/build_settings.hpp"
#include "shell/app_handle.hpp"

namespace pastelo {

UpdateSettings default_update_settings() {
  UpdateSettings settings;
  settings.release_server_origin = std::string(build::release_server_origin);
  settings.app_version = std::string(build::app_version);
  settings.platform = std::string(build::platform);
  return settings;
}

}  // namespace pastelo
