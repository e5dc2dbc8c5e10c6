#pragma once
// Coming to the front when the desktop asks: a launcher hands the started process an
// activation token (XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID for X11 startup
// notification); a window may take the focus only with it. A second launch passes its
// token on to the running instance, which presents its window with it.
#include <gtk/gtk.h>

#include <string>

namespace pastelo::gtk {

struct Activation {
  std::string token;       // xdg-activation token (Wayland)
  std::string startup_id;  // startup-notification id (X11; Wayland launchers may set it too)
  bool empty() const { return token.empty() && startup_id.empty(); }
};

// This process's own activation, taken from the environment and removed from it, so that
// programs it starts (the URL opener, a restart) do not reuse a spent token. Call before
// GTK starts: GTK consumes DESKTOP_STARTUP_ID itself.
Activation take_launch_activation();

// Shows `window` and brings it to the front, with `activation` when there is one.
void present_window(GtkWindow* window, const Activation& activation);

}  // namespace pastelo::gtk
