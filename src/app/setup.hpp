#pragma once
// The setup step and the tray and window handlers.
#include <string_view>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/responder.hpp"
#include "texts/language.hpp"

namespace pastelo {

inline constexpr std::string_view TRAY_SHOW = "show";
inline constexpr std::string_view TRAY_HIDE = "hide";
inline constexpr std::string_view TRAY_QUIT = "quit";

// Main thread, once, after the window "main" exists: tray menu, close handler, one
// background update check (not awaited).
[[nodiscard]] Status setup_app(const AppHandlePtr& app);

void on_tray_menu_event(const AppHandlePtr& app, std::string_view item_id);

// The tray menu in `language`, and given to the tray in the user's language (main thread).
std::vector<MenuItem> tray_menu(Language language);
[[nodiscard]] Status show_tray_menu(const AppHandlePtr& app);

// The command handler: dispatch_command, then the tray follows a change of language.
bool dispatch_and_follow_language(const AppHandlePtr& app, std::string_view name, std::string_view args_json,
                                  const ResponderPtr& responder);
CloseDecision on_main_window_event(const AppHandlePtr& app, const WindowEvent& event);

}  // namespace pastelo
