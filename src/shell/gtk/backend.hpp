#pragma once
// The GTK 3 + WebKitGTK + Ayatana AppIndicator backend, as shell/backend.hpp sees it. No
// GTK header here: the platform-free builder includes this one.
#include <memory>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace pastelo {
struct ShellConfig;
struct AppContext;
class FolderPicker;
}  // namespace pastelo

namespace pastelo::gtk {

struct Backend {
  using NativeWindow = GtkWindow*;
  using NativeView = WebKitWebView*;

  // Builds the application (tray icon included), runs the event loop on this thread,
  // creates the window, calls the setup step, and returns the exit status once the loop
  // ends. No display, or a failing setup step: a line on standard error, non-zero status.
  static int run(ShellConfig&& config, AppContext&& context, int argc, char** argv);
  // The GTK folder chooser (a native dialog, transient for its owner window).
  static std::shared_ptr<FolderPicker> native_folder_picker();
};

}  // namespace pastelo::gtk
