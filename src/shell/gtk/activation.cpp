#include "shell/gtk/activation.hpp"

#include <cstdlib>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "shell/gtk/display.hpp"

namespace pastelo::gtk {

namespace {

std::string take_variable(const char* name) {
  const char* value = std::getenv(name);
  std::string taken = value ? value : "";
  g_unsetenv(name);
  return g_utf8_validate(taken.c_str(), -1, nullptr) ? taken : std::string();
}

// "..._TIME<n>": the time of the user's action that started the launch (X11).
guint32 time_of(const std::string& startup_id) {
  const auto at = startup_id.rfind("_TIME");
  if (at == std::string::npos) return GDK_CURRENT_TIME;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(startup_id.c_str() + at + 5, &end, 10);
  return (end && *end == '\0' && value > 0 && value <= G_MAXUINT32) ? static_cast<guint32>(value) : GDK_CURRENT_TIME;
}

}  // namespace

Activation take_launch_activation() {
  Activation activation;
  activation.token = take_variable("XDG_ACTIVATION_TOKEN");
  // Read, not removed: GTK takes it (and removes it) when it starts.
  if (const char* id = std::getenv("DESKTOP_STARTUP_ID"); id && g_utf8_validate(id, -1, nullptr))
    activation.startup_id = id;
  return activation;
}

void present_window(GtkWindow* window, const Activation& activation) {
  gtk_widget_show(GTK_WIDGET(window));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (is_wayland_display(display)) {
#ifdef GDK_WINDOWING_WAYLAND
    // The next focus request of a window uses it with xdg-activation (and forgets it).
    const std::string& token = activation.token.empty() ? activation.startup_id : activation.token;
    if (!token.empty()) gdk_wayland_display_set_startup_notification_id(display, token.c_str());
#endif
    gtk_window_present(window);
    return;
  }
  if (is_x11_display(display) && !activation.startup_id.empty()) {
    // Records the id on the window and ends the launcher's startup notification; the time
    // of the user's action lets the window manager give the focus.
    gtk_window_set_startup_id(window, activation.startup_id.c_str());
    gtk_window_present_with_time(window, time_of(activation.startup_id));
    return;
  }
  gtk_window_present(window);
}

}  // namespace pastelo::gtk
