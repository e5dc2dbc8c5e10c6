#pragma once
// The tray icon on Ayatana AppIndicator (StatusNotifierItem; the menu is exported over
// D-Bus as com.canonical.dbusmenu). Without a tray host it stays invisible, harmlessly.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/app_handle.hpp"

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

namespace pastelo::gtk {

class Tray {
 public:
  using ClickHandler = std::function<void(std::string_view item_id)>;
  // `icon_path` is a PNG file the indicator can hand to the tray host.
  Tray(const TrayDefinition& definition, const std::string& icon_path, const std::string& app_id);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  const std::string& id() const { return id_; }
  Status set_menu(const std::vector<MenuItem>& items, ClickHandler* handler);

 private:
  void release_menu();

  std::string id_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  void* accelerators_ = nullptr;  // GtkAccelGroup of menu_, released after it
};

// "Cmd+Q" -> key and modifiers; Cmd means Ctrl off macOS. False when unreadable.
bool parse_accelerator(std::string_view text, unsigned& key, unsigned& modifiers);

}  // namespace pastelo::gtk
