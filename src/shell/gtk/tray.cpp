/*
 * Shows a status icon with a menu built from MenuItem entries and reports clicks by item id.
 * set_menu builds a complete replacement before touching the current menu, so a bad accelerator
 * returns an error and leaves the old menu working. Entries that are not separators carry the
 * caller's handler as a bare pointer, so the handler must outlive the menu. A subclass of
 * AppIndicator decides whether a fallback icon is created at all.
 */
#include "shell/gtk/tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cctype>

#include "shell/gtk/display.hpp"
#include "support/text.hpp"

namespace pastelo::gtk {

namespace {

constexpr const char* kItemIdKey = "pastelo-item-id";

void on_item_activate(GtkMenuItem* item, gpointer handler) {
  const auto* id = static_cast<const std::string*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  auto* click = static_cast<Tray::ClickHandler*>(handler);
  // The function is tested at click time, so a handler that was still empty when the menu was
  // built works once it has been filled in.
  if (id && click && *click) (*click)(*id);
}

// The indicator's fallback without a status-notifier host is a GtkStatusIcon, an X11 tray
// icon; on any other display it only draws GTK criticals. There it falls back to nothing.
struct Indicator {
  AppIndicator parent;
};
struct IndicatorClass {
  AppIndicatorClass parent_class;
};

G_DEFINE_TYPE(Indicator, indicator, APP_INDICATOR_TYPE)

GtkStatusIcon* indicator_fallback(AppIndicator* self) {
  if (is_x11_display(gdk_display_get_default())) return APP_INDICATOR_CLASS(indicator_parent_class)->fallback(self);
  return nullptr;
}

void indicator_class_init(IndicatorClass* klass) { APP_INDICATOR_CLASS(klass)->fallback = indicator_fallback; }

void indicator_init(Indicator*) {}

}  // namespace

bool parse_accelerator(std::string_view text, unsigned& key, unsigned& modifiers) {
  key = 0;
  modifiers = 0;
  while (!text.empty()) {
    // Searching from index 1 lets a token begin with '+': "Ctrl++" splits at index 4 into "Ctrl"
    // and "+", and the next search finds no separator, so "+" becomes the key.
    const auto plus = text.find('+', 1);  // "Ctrl++" names the plus key
    const std::string_view token = text.substr(0, plus);
    text = plus == std::string_view::npos ? std::string_view{} : text.substr(plus + 1);
    const std::string name = text::to_lower_ascii(token);
    // Only a token with text behind it counts as a modifier. "Ctrl+" leaves nothing after "Ctrl",
    // which is then looked up as a key name and refused.
    if (!text.empty()) {
      // No Command key off macOS: it means Ctrl here.
      if (name == "cmd" || name == "command" || name == "cmdorctrl" || name == "commandorcontrol")
        modifiers |= GDK_CONTROL_MASK;
      else if (name == "super" || name == "meta")
        modifiers |= GDK_SUPER_MASK;
      else if (name == "ctrl" || name == "control")
        modifiers |= GDK_CONTROL_MASK;
      else if (name == "shift")
        modifiers |= GDK_SHIFT_MASK;
      else if (name == "alt" || name == "option")
        modifiers |= GDK_MOD1_MASK;
      else
        return false;
      continue;
    }
    // A single character is lowered, so "Shift+A" gives the keyval of 'a' with GDK_SHIFT_MASK.
    // Longer names keep their case, because GDK key names such as "Return" are case-sensitive.
    if (token.size() == 1)
      key = gdk_unicode_to_keyval(static_cast<guint32>(std::tolower(static_cast<unsigned char>(token[0]))));
    else
      key = gdk_keyval_from_name(std::string(token).c_str());
    return key != 0 && key != GDK_KEY_VoidSymbol;
  }
  // Reached only for empty input; otherwise the last token returns from inside the loop.
  return false;
}

Tray::Tray(const TrayDefinition& definition, const std::string& icon_theme_path, const std::string& icon_name,
           const std::string& app_id)
    : id_(definition.id),
      indicator_(APP_INDICATOR(g_object_new(indicator_get_type(), "id", app_id.c_str(), "category", "ApplicationStatus",
                                            "icon-theme-path", icon_theme_path.c_str(), "icon-name", icon_name.c_str(),
                                            nullptr))) {
  // The StatusNotifier title is what tray hosts show as the icon's tooltip.
  app_indicator_set_title(indicator_.get(), definition.tooltip.c_str());
  app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
}

Tray::~Tray() {
  if (indicator_) app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
  // The indicator goes before the menu, so it no longer refers to the widget when MenuRelease
  // destroys it.
  indicator_.reset();
  // The menu's accelerator labels still point into the group while they are disposed.
  menu_.widget.reset();
  menu_.accelerators.reset();
}

void Tray::MenuRelease::operator()(GtkWidget* menu) const {
  // Destroying disposes the widget even while others hold references; our own reference keeps the
  // pointer valid until the unref.
  gtk_widget_destroy(menu);
  g_object_unref(menu);
}

Result<Tray::Menu> Tray::build_menu(const std::vector<MenuItem>& items, ClickHandler* handler) {
  Menu menu;
  menu.accelerators.reset(gtk_accel_group_new());
  GtkWidget* widget = gtk_menu_new();
  g_object_ref_sink(widget);  // ours until the tray goes; the indicator holds its own reference
  menu.widget.reset(widget);
  gtk_menu_set_accel_group(GTK_MENU(widget), menu.accelerators.get());

  for (const auto& item : items) {
    GtkWidget* entry = nullptr;
    if (item.is_separator()) {
      entry = gtk_separator_menu_item_new();
    } else {
      entry = gtk_menu_item_new_with_label(item.text.c_str());
      if (item.accelerator) {
        unsigned key = 0, modifiers = 0;
        if (!parse_accelerator(*item.accelerator, key, modifiers)) {
          gtk_widget_destroy(entry);
          return fail("Invalid accelerator \"" + *item.accelerator + "\" for menu item " + item.id);
        }
        gtk_widget_add_accelerator(entry, "activate", menu.accelerators.get(), key,
                                   static_cast<GdkModifierType>(modifiers), GTK_ACCEL_VISIBLE);
      }
      // The entry gets its own copy of the id, since `items` is only borrowed for this call; the
      // copy is deleted along with the entry's data.
      g_object_set_data_full(G_OBJECT(entry), kItemIdKey, new std::string(item.id),
                             [](gpointer data) { delete static_cast<std::string*>(data); });
      g_signal_connect(entry, "activate", G_CALLBACK(on_item_activate), handler);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(widget), entry);
  }
  gtk_widget_show_all(widget);
  return menu;
}

Status Tray::set_menu(const std::vector<MenuItem>& items, ClickHandler* handler) {
  auto menu = build_menu(items, handler);
  if (!menu) return fail(menu.error());
  // The indicator switches to the new menu before the old one is destroyed below, so it is not
  // left showing a dead widget.
  app_indicator_set_menu(indicator_.get(), GTK_MENU(menu->widget.get()));
  // The old menu goes first, then its accelerator group.
  menu_.widget = std::move(menu->widget);
  menu_.accelerators = std::move(menu->accelerators);
  return {};
}

}  // namespace pastelo::gtk
