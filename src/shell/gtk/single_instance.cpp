/*
 * Claims an application id on the session bus and, when another process already holds it, forwards
 * this launch's activation token and startup id to that process. The sending side hangs an
 * Activation on the GApplication, and the platform-data hook serialises it during
 * g_application_activate. On the receiving side before_emit parses the data just before the
 * activate signal, whose handler takes it off the object and passes it to the callback. With an
 * invalid id or a failed registration the object stays primary but holds no name, so release() has
 * nothing to do.
 */
#include "shell/gtk/single_instance.hpp"

#include "support/log.hpp"

namespace pastelo::gtk {

namespace {

// The standard keys of an activation's platform data (org.freedesktop.Application).
constexpr const char* kTokenKey = "activation-token";
constexpr const char* kStartupIdKey = "desktop-startup-id";

constexpr const char* kOutgoing = "pastelo-outgoing-activation";
constexpr const char* kIncoming = "pastelo-incoming-activation";

// A GApplication that carries the launcher's activation in the platform data of its
// activation, both ways: the second launch adds its own, the first reads what came.
struct InstanceApp {
  GApplication parent;
};
struct InstanceAppClass {
  GApplicationClass parent_class;
};

G_DEFINE_TYPE(InstanceApp, instance_app, G_TYPE_APPLICATION)

void instance_app_add_platform_data(GApplication* app, GVariantBuilder* builder) {
  G_APPLICATION_CLASS(instance_app_parent_class)->add_platform_data(app, builder);
  const auto* activation = static_cast<const Activation*>(g_object_get_data(G_OBJECT(app), kOutgoing));
  // Set only in a process that found another instance running. Empty members are left out, so the
  // receiver's lookup misses and its field stays empty.
  if (!activation) return;
  if (!activation->token.empty())
    g_variant_builder_add(builder, "{sv}", kTokenKey, g_variant_new_string(activation->token.c_str()));
  if (!activation->startup_id.empty())
    g_variant_builder_add(builder, "{sv}", kStartupIdKey, g_variant_new_string(activation->startup_id.c_str()));
}

void instance_app_before_emit(GApplication* app, GVariant* platform_data) {
  G_APPLICATION_CLASS(instance_app_parent_class)->before_emit(app, platform_data);
  auto* activation = new Activation();
  const char* value = nullptr;
  // "&s" borrows the text from platform_data, so it is copied into the string here. A missing key,
  // or one of another type, leaves the field empty.
  if (g_variant_lookup(platform_data, kTokenKey, "&s", &value)) activation->token = value;
  if (g_variant_lookup(platform_data, kStartupIdKey, "&s", &value)) activation->startup_id = value;
  g_object_set_data_full(G_OBJECT(app), kIncoming, activation, [](gpointer a) { delete static_cast<Activation*>(a); });
}

void instance_app_class_init(InstanceAppClass* klass) {
  G_APPLICATION_CLASS(klass)->add_platform_data = instance_app_add_platform_data;
  G_APPLICATION_CLASS(klass)->before_emit = instance_app_before_emit;
}

void instance_app_init(InstanceApp*) {}

}  // namespace

SingleInstance::SingleInstance(const std::string& app_id, const Activation& own_activation,
                               SecondLaunch on_second_launch)
    : on_second_launch_(std::move(on_second_launch)), app_id_(app_id) {
  if (!g_application_id_is_valid(app_id.c_str())) return;
  app_.reset(G_APPLICATION(g_object_new(instance_app_get_type(), "application-id", app_id.c_str(), "flags",
                                        G_APPLICATION_DEFAULT_FLAGS, nullptr)));
  // Connected before registering, because another launch can ask for this instance as soon as the
  // name is held.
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
    // Has to be attached before g_application_activate, since the platform-data hook reads it
    // during that call.
    g_object_set_data_full(G_OBJECT(app_.get()), kOutgoing, new Activation(own_activation),
                           [](gpointer a) { delete static_cast<Activation*>(a); });
    g_application_activate(app_.get());  // the first instance shows its window
    // The activation is only queued for sending; this launch is about to end, so wait until the
    // message has been written out.
    if (GDBusConnection* bus = g_application_get_dbus_connection(app_.get()))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return;
  }
  holds_name_ = true;
}

void SingleInstance::on_activate(GApplication* app, gpointer self) {
  auto& instance = *static_cast<SingleInstance*>(self);
  const auto* incoming = static_cast<const Activation*>(g_object_get_data(G_OBJECT(app), kIncoming));
  const Activation activation = incoming ? *incoming : Activation{};
  // Setting the key to null deletes the stored object, which is why the activation was copied
  // first.
  g_object_set_data(G_OBJECT(app), kIncoming, nullptr);
  if (instance.on_second_launch_) instance.on_second_launch_(activation);
}

void SingleInstance::release() {
  if (!holds_name_ || !app_) return;
  // Cleared before the bus call, so the destructor's release() after an explicit one returns at
  // once and cannot give up a name that a new process has since taken.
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
