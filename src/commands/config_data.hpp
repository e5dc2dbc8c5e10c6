#pragma once
#include "config/app_config.hpp"
#include "ipc/records.hpp"

namespace pastelo {

// The part of the stored configuration the page may see (no last_style, no announcement).
ConfigData to_config_data(const AppConfig& config);

}  // namespace pastelo
