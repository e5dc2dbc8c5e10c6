#include "shell/gtk/single_instance.hpp"

#include "support/log.hpp"

namespace pastelo::gtk {

SingleInstance::SingleInstance(const std::string& app_id, std::function<void()> on_second_launch)
    : on_second_launch_(std::move(on_second_launch)), app_id_(app_id) {
  if (!g_application_id_is_valid(app_id.c_str())) return;
  app_.reset(g_application_new(app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  g_signal_connect(app_.get(), "activate", G_CALLBACK(on_activate), this);
  GError* error = nullptr;
  if (!g_application_register(app_.get(), nullptr, &error)) {
    // No session bus: nothing to be unique on; run as the only instance we can know of.
    log::plain(std::string("Running without single-instance check: ") + (error ? error->message : "no session bus"));
    if (error) g_error_free(error);
    app_.reset();
    return;
  }
  if (g_application_get_is_remote(app_.get())) {
    primary_ = false;
    g_application_activate(app_.get());  // the first instance shows its window
    if (GDBusConnection* bus = g_application_get_dbus_connection(app_.get()))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return;
  }
  holds_name_ = true;
}

void SingleInstance::on_activate(GApplication*, gpointer self) {
  auto& instance = *static_cast<SingleInstance*>(self);
  if (instance.on_second_launch_) instance.on_second_launch_();
}

void SingleInstance::release() {
  if (!holds_name_ || !app_) return;
  holds_name_ = false;
  GDBusConnection* bus = g_application_get_dbus_connection(app_.get());
  if (!bus) return;
  // Answered by the bus itself: once it returns, a new process can take the name.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", app_id_.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

}  // namespace pastelo::gtk
