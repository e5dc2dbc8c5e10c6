#pragma once
#include "shell/app_context.hpp"
#include "support/result.hpp"

namespace pastelo {

// Identity, the window "main", the tray definition, the icon and the embedded web files.
Result<AppContext> build_app_context(assets::EmbeddedFileMap files = assets::embedded_ui_files());

}  // namespace pastelo
