#pragma once
// The tray icon on Ayatana AppIndicator (StatusNotifierItem; the menu is exported over
// D-Bus as com.canonical.dbusmenu). Without a tray host it stays invisible, harmlessly; on
// X11 it then falls back to an XEmbed tray icon, on Wayland (which has none) to nothing.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/app_handle.hpp"
#include "shell/gtk/owned.hpp"

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace pastelo::gtk {

class Tray {
 public:
  using ClickHandler = std::function<void(std::string_view item_id)>;
  // The host finds the icon `icon_name` in the icon theme folder `icon_theme_path` (hicolor
  // sizes, so it picks a sharp one at any scale); `app_id` names the item on the bus.
  Tray(const TrayDefinition& definition, const std::string& icon_theme_path, const std::string& icon_name,
       const std::string& app_id);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  const std::string& id() const { return id_; }
  [[nodiscard]] Status set_menu(const std::vector<MenuItem>& items, ClickHandler* handler);

 private:
  // A menu we hold a reference to: destroyed (its items let go of the accelerator group)
  // before the reference is dropped.
  struct MenuRelease {
    void operator()(GtkWidget* menu) const;
  };
  struct Menu {
    GObjectPtr<GtkAccelGroup> accelerators;  // declared first: released after the menu
    std::unique_ptr<GtkWidget, MenuRelease> widget;
  };
  [[nodiscard]] static Result<Menu> build_menu(const std::vector<MenuItem>& items, ClickHandler* handler);

  std::string id_;
  GObjectPtr<AppIndicator> indicator_;
  Menu menu_;
};

// "Cmd+Q" -> key and modifiers; Cmd means Ctrl off macOS. False when unreadable.
[[nodiscard]] bool parse_accelerator(std::string_view text, unsigned& key, unsigned& modifiers);

}  // namespace pastelo::gtk
