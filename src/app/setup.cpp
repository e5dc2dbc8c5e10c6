/*
 * Builds the tray menu in the user's language and ties tray clicks and the main window's close
 * request to showing, hiding or quitting. setup_app puts the menu up first, then registers the
 * handlers, then starts the update check and the leftover cleanup. After a save command,
 * dispatch_and_follow_language compares the language now wanted with tray_language, which
 * show_tray_menu keeps, and rebuilds the menu only when they differ.
 */
#include "app/setup.hpp"

#include <optional>
#include <vector>

#include "commands/dispatch.hpp"
#include "config/store.hpp"
#include "texts/user_texts.hpp"
#include "update/background_check.hpp"
#include "update/flow.hpp"

namespace pastelo {

std::vector<MenuItem> tray_menu(Language language) {
  const MenuItem quit{std::string(TRAY_QUIT), render(TRAY_QUIT_TEXT, language), "Cmd+Q"};
  const MenuItem show{std::string(TRAY_SHOW), render(TRAY_SHOW_TEXT, language), std::nullopt};
  const MenuItem hide{std::string(TRAY_HIDE), render(TRAY_HIDE_TEXT, language), std::nullopt};
  return {show, hide, MenuItem::separator(), quit};
}

namespace {
// The language the tray menu speaks (main thread only).
std::optional<Language> tray_language;
}  // namespace

Status show_tray_menu(const AppHandlePtr& app) {
  const Language language = choose_language(stored_locale(), app->system_language());
  auto shown = app->set_tray_menu(MAIN_TRAY, tray_menu(language));
  // A failed attempt leaves no language here, and none compares unequal to any language, so the
  // next save command tries the menu again.
  tray_language = shown ? std::optional(language) : std::nullopt;
  return shown;
}

bool dispatch_and_follow_language(const AppHandlePtr& app, std::string_view name, std::string_view args_json,
                                  const ResponderPtr& responder) {
  const bool known = dispatch_command(app, name, args_json, responder);
  // The page changes the language through this command, on this thread: by now it is
  // stored, and the tray says it at once. A menu that stays the same is not rebuilt (one
  // open at the moment would close).
  if (name == "save_config_command" && app->has_tray(MAIN_TRAY) &&
      tray_language != choose_language(stored_locale(), app->system_language()))
    (void)show_tray_menu(app);
  return known;
}

Status setup_app(const AppHandlePtr& app) {
  if (!app->has_tray(MAIN_TRAY)) return fail("tray icon \"main\" not found");
  if (auto attached = show_tray_menu(app); !attached) return fail(attached.error());
  // The handlers capture a weak pointer and so do not keep the app alive. Once it is gone, a tray
  // click does nothing and a close request is allowed.
  std::weak_ptr<AppHandle> weak = app;
  app->on_tray_menu_event([weak](std::string_view id) {
    if (auto handle = weak.lock()) on_tray_menu_event(handle, id);
  });

  if (app->has_window(MAIN_WINDOW)) {
    app->on_window_event(MAIN_WINDOW, [weak](const WindowEvent& event) {
      auto handle = weak.lock();
      return handle ? on_main_window_event(handle, event) : CloseDecision::allow;
    });
  }

  start_background_update_check(app);
  start_leftover_cleanup(app);
  return {};
}

void on_tray_menu_event(const AppHandlePtr& app, std::string_view item_id) {
  if (item_id == TRAY_QUIT) {
    app->exit(0);
  } else if (item_id == TRAY_SHOW) {
    if (!app->has_window(MAIN_WINDOW)) return;
    (void)app->show_window(MAIN_WINDOW);
    (void)app->focus_window(MAIN_WINDOW);
  } else if (item_id == TRAY_HIDE) {
    if (app->has_window(MAIN_WINDOW)) (void)app->hide_window(MAIN_WINDOW);
  }
}

CloseDecision on_main_window_event(const AppHandlePtr& app, const WindowEvent& event) {
  if (event.kind != WindowEventKind::close_requested) return CloseDecision::allow;
  (void)app->hide_window(MAIN_WINDOW);
  // Cancelling the close keeps the window in existence, only hidden, so the tray's show item can
  // bring it back.
  return CloseDecision::cancel;
}

}  // namespace pastelo
