#pragma once
// Which display server GDK talks to. Kept apart because the X11 header defines macros
// (Status, None, Bool) that clash with ordinary names.
#include <gdk/gdk.h>

namespace pastelo::gtk {

bool is_x11_display(GdkDisplay* display);
bool is_wayland_display(GdkDisplay* display);

}  // namespace pastelo::gtk
