#pragma once
// The build-time application context: read-only data fixed when the program is built
// (identity, the window "main", the tray definition, the icon, the embedded web files).
// Platform-free; the shell builds the application from it.
#include <string>
#include <vector>

#include "assets/embedded_files.hpp"

namespace pastelo {

struct WindowDefinition {
  std::string label;  // "main"
  std::string title;  // the page's own title until the page sets another
  int width = 800;
  int height = 600;
  bool resizable = true;
  bool centered = false;
  std::string background;  // "#rrggbb": the page's background, from the first frame; empty: the platform's
};

struct TrayDefinition {
  std::string id;  // "main"
  std::string tooltip;
  bool menu_on_left_click = true;
};

// One size of the application icon, as PNG bytes.
struct IconImage {
  int size = 0;  // pixels, square
  std::string png;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;  // the desktop entry's id: window class / app id, instance name, tray id
  WindowDefinition window;
  TrayDefinition tray;
  std::vector<IconImage> icons;   // the window icon and tray image, smallest (32x32) first
  assets::EmbeddedFileMap files;  // must hold "/index.html"
};

}  // namespace pastelo
