#include "app/setup.hpp"

#include <vector>

#include "texts/user_texts.hpp"
#include "update/background_check.hpp"
#include "update/flow.hpp"

namespace pastelo {

Status setup_app(const AppHandlePtr& app) {
  const MenuItem quit{std::string(TRAY_QUIT), std::string(TRAY_QUIT_TEXT), "Cmd+Q"};
  const MenuItem show{std::string(TRAY_SHOW), std::string(TRAY_SHOW_TEXT), std::nullopt};
  const MenuItem hide{std::string(TRAY_HIDE), std::string(TRAY_HIDE_TEXT), std::nullopt};
  const std::vector<MenuItem> menu{show, hide, MenuItem::separator(), quit};

  if (!app->has_tray(MAIN_TRAY)) return fail("tray icon \"main\" not found");
  if (auto attached = app->set_tray_menu(MAIN_TRAY, menu); !attached) return fail(attached.error());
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
  return CloseDecision::cancel;
}

}  // namespace pastelo
