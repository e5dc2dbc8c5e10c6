#pragma once
// The build-time context of this program: what the shell builds the application from.
#include "shell/app_context.hpp"
#include "support/result.hpp"

namespace pastelo {

// Identity, the window "main", the tray definition, the icon and the embedded web files.
[[nodiscard]] Result<AppContext> build_app_context(assets::EmbeddedFileMap files = assets::embedded_ui_files());

}  // namespace pastelo
