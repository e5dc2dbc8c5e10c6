#pragma once
// The running application on GTK: the AppHandle the core sees, and the owner of the
// window, its web view, the tray icon, the event bus and the async run-time.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/event_bus.hpp"
#include "shell/gtk/activation.hpp"
#include "shell/gtk/single_instance.hpp"
#include "shell/gtk/tray.hpp"
#include "shell/shell_builder.hpp"
#include "shell/task_runner.hpp"

namespace pastelo::gtk {

class GtkApp final : public AppHandle, public std::enable_shared_from_this<GtkApp> {
 public:
  GtkApp(ShellConfig config, AppContext context);
  ~GtkApp() override;

  int run(int argc, char** argv);

  // Used by the web view and the bridge (main thread).
  EventBus& bus() { return bus_; }
  const AppContext& context() const { return context_; }
  const ShellConfig& config() const { return config_; }
  GtkWindow* find_window(std::string_view label);
  WebKitWebView* view() { return view_; }

 protected:
  [[nodiscard]] Status emit_impl(std::string_view event, std::string payload_json) override;
  void spawn_impl(std::function<void()> task) override;
  void spawn_long_impl(std::function<void()> task) override;
  void run_on_main_impl(std::function<void()> fn) override;
  bool has_window_impl(std::string_view label) override;
  [[nodiscard]] Status show_window_impl(std::string_view label) override;
  [[nodiscard]] Status hide_window_impl(std::string_view label) override;
  [[nodiscard]] Status focus_window_impl(std::string_view label) override;
  void on_window_event_impl(std::string_view label, std::function<CloseDecision(const WindowEvent&)> handler) override;
  bool has_tray_impl(std::string_view id) override;
  [[nodiscard]] Status set_tray_menu_impl(std::string_view tray_id, const std::vector<MenuItem>& items) override;
  void on_tray_menu_event_impl(std::function<void(std::string_view)> handler) override;
  void exit_impl(int status) override;
  void restart_impl(const std::string& executable) override;
  FolderPicker& folder_picker_impl() override;
  UrlOpener& url_opener_impl() override;
  const UpdateSettings& update_settings_impl() const override;
  std::string system_language_impl() const override;

 private:
  void start(const Activation& activation);  // first turn of the loop: window and page
  void set_up();                             // once the page has loaded: tray icon, setup step
  void create_window();
  void finish(int status);
  void tear_down();
  void bring_forward(const Activation& activation);
  [[nodiscard]] Status deliver_event(std::uint64_t listener_id, const std::string& payload_json);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);

  ShellConfig config_;
  AppContext context_;
  EventBus bus_;
  std::unique_ptr<TaskRunner> tasks_;

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<SingleInstance> instance_;
  std::function<CloseDecision(const WindowEvent&)> window_handler_;
  std::function<void(std::string_view)> tray_handler_;

  std::optional<int> exit_status_;
  bool loop_running_ = false;
  bool set_up_started_ = false;
  guint set_up_timeout_ = 0;
  static constexpr guint kSetUpAtTheLatestMs = 1500;
  std::string executable_;  // resolved at start, for restart
  std::string system_language_;  // read once GTK has set the locale up
  std::vector<std::string> arguments_;
};

}  // namespace pastelo::gtk
