#pragma once
// The setup step and the tray and window handlers.
#include <string_view>

#include "shell/app_handle.hpp"

namespace pastelo {

inline constexpr std::string_view TRAY_SHOW = "show";
inline constexpr std::string_view TRAY_HIDE = "hide";
inline constexpr std::string_view TRAY_QUIT = "quit";

// Main thread, once, after the window "main" exists: tray menu, close handler, one
// background update check (not awaited).
[[nodiscard]] Status setup_app(const AppHandlePtr& app);

void on_tray_menu_event(const AppHandlePtr& app, std::string_view item_id);
CloseDecision on_main_window_event(const AppHandlePtr& app, const WindowEvent& event);

}  // namespace pastelo
