#pragma once
// The build-time application context: read-only data fixed when the program is built
// (identity, the window "main", the tray definition, the icon, the embedded web files).
// Platform-free; the shell builds the application from it.
#include <string>

#include "assets/embedded_files.hpp"

namespace pastelo {

struct WindowDefinition {
  std::string label;  // "main"
  std::string title;
  int width = 800;
  int height = 600;
  bool resizable = true;
  bool centered = false;
};

struct TrayDefinition {
  std::string id;  // "main"
  std::string tooltip;
  bool menu_on_left_click = true;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowDefinition window;
  TrayDefinition tray;
  std::string icon_png;           // 32x32 RGBA; window icon and tray image
  assets::EmbeddedFileMap files;  // must hold "/index.html"
};

}  // namespace pastelo
