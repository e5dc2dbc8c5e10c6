#pragma once
// The application handle: the only way the core reaches the outside world. The shell
// (shell/gtk on Linux) implements the *_impl hooks; tests use a recording fake. A
// handle is shared as std::shared_ptr<AppHandle> and may be used from any thread unless
// a method says otherwise.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/http_client.hpp"
#include "support/result.hpp"

namespace pastelo {

inline constexpr std::string_view MAIN_WINDOW = "main";
inline constexpr std::string_view MAIN_TRAY = "main";

// Native folder picker. The shell calls pick_folder on the main thread only.
struct FolderPickerOptions {
  std::string title;
  std::optional<std::string> parent_window;  // label of the owner window when it exists
};
class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // Opens the picker without blocking; `done` is called once on the main thread with the
  // chosen location as a URI (file:///...), or none when cancelled or closed.
  virtual void pick_folder(const FolderPickerOptions& options,
                           std::function<void(std::optional<std::string> uri)> done) = 0;
};

// System URL opener: starts the platform's opener with the URL as its only argument,
// no shell, detached, not waited for. Error text when it cannot be started.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  [[nodiscard]] virtual Status open(std::string_view url) = 0;
};

// Network settings of the update subsystem. Core functions take them from the handle so
// tests can point them at a local TLS server.
struct UpdateSettings {
  std::string release_server_origin;  // "https://host", no trailing slash
  std::string app_version;            // "0.1.0"
  std::string platform;               // "macos" or "linux"
  std::chrono::milliseconds manifest_timeout{5000};
  std::chrono::milliseconds download_timeout{300000};
  // Each external program of the installation (mount, copy, unmount) is stopped after this
  // long; healthy steps take seconds.
  std::chrono::milliseconds install_step_limit{std::chrono::minutes(10)};
  // The staged new version must answer `--version` within this long.
  std::chrono::milliseconds trial_run_limit{std::chrono::seconds(15)};
  // The running executable, resolved at start: the update replaces the installation it
  // belongs to ("" when unknown: the copy cannot update itself).
  std::string executable_path;
  // macOS profile: where the bundle goes when the running executable is in none.
  std::string applications_dir = "/Applications";
  // PEM Ed25519 public key of the vendor's release signing key: when set, only images whose
  // release statement it signed are installed; empty: signatures are not checked.
  std::string release_public_key_pem;
  HttpSettings http;
};
UpdateSettings default_update_settings();  // from the build settings

struct MenuItem {
  std::string id;  // empty id = separator
  std::string text;
  std::optional<std::string> accelerator;  // "Cmd+Q"; the shell maps Cmd to Ctrl off macOS
  static MenuItem separator() { return {}; }
  bool is_separator() const { return id.empty(); }
};

enum class WindowEventKind { close_requested, other };
struct WindowEvent {
  WindowEventKind kind = WindowEventKind::other;
};
// Returned by a window-event handler: whether the shell must cancel the close request.
enum class CloseDecision { allow, cancel };

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends a named event with a JSON payload to every listening page. Any thread.
  // "post-update-changelog" sent while no page listens is kept (the last one) and delivered
  // once to the first page that subscribes to it; emit still reports success then.
  [[nodiscard]] Status emit(std::string_view event, std::string payload_json) {
    return emit_impl(event, std::move(payload_json));
  }

  // Runs a detached task on the async run-time (worker threads).
  void spawn(std::function<void()> task) { spawn_impl(std::move(task)); }
  // Runs a detached task that may wait long on the network or an external program; it
  // never takes a worker that answers the page.
  void spawn_long(std::function<void()> task) { spawn_long_impl(std::move(task)); }
  // Runs a function on the main thread (event loop) without waiting for it.
  void run_on_main(std::function<void()> fn) { run_on_main_impl(std::move(fn)); }

  // Window and tray operations; main thread only.
  bool has_window(std::string_view label) { return has_window_impl(label); }
  [[nodiscard]] Status show_window(std::string_view label) { return show_window_impl(label); }
  [[nodiscard]] Status hide_window(std::string_view label) { return hide_window_impl(label); }
  [[nodiscard]] Status focus_window(std::string_view label) { return focus_window_impl(label); }
  void on_window_event(std::string_view label, std::function<CloseDecision(const WindowEvent&)> handler) {
    on_window_event_impl(label, std::move(handler));
  }
  bool has_tray(std::string_view id) { return has_tray_impl(id); }
  [[nodiscard]] Status set_tray_menu(std::string_view tray_id, const std::vector<MenuItem>& items) {
    return set_tray_menu_impl(tray_id, items);
  }
  // Called on the main thread with the id of the clicked tray-menu item.
  void on_tray_menu_event(std::function<void(std::string_view item_id)> handler) {
    on_tray_menu_event_impl(std::move(handler));
  }

  // Ends the event loop with an exit status. Any thread.
  void exit(int status) { exit_impl(status); }
  // Restarts the application: clean-up, execute `executable` (the started executable when
  // empty) with the same arguments, end this process. Any thread; a real shell does not
  // come back.
  void restart(const std::string& executable = {}) { restart_impl(executable); }

  FolderPicker& folder_picker() { return folder_picker_impl(); }
  UrlOpener& url_opener() { return url_opener_impl(); }
  const UpdateSettings& update_settings() const { return update_settings_impl(); }
  // The system's language as the web view reports it to the page (a tag such as
  // zh_CN.UTF-8 or en-US; empty when it reports none): the back end's texts follow it as
  // the page does while no language is stored. Any thread.
  std::string system_language() const { return system_language_impl(); }

 protected:
  [[nodiscard]] virtual Status emit_impl(std::string_view event, std::string payload_json) = 0;
  virtual void spawn_impl(std::function<void()> task) = 0;
  virtual void spawn_long_impl(std::function<void()> task) = 0;
  virtual void run_on_main_impl(std::function<void()> fn) = 0;
  virtual bool has_window_impl(std::string_view label) = 0;
  [[nodiscard]] virtual Status show_window_impl(std::string_view label) = 0;
  [[nodiscard]] virtual Status hide_window_impl(std::string_view label) = 0;
  [[nodiscard]] virtual Status focus_window_impl(std::string_view label) = 0;
  virtual void on_window_event_impl(std::string_view label,
                                    std::function<CloseDecision(const WindowEvent&)> handler) = 0;
  virtual bool has_tray_impl(std::string_view id) = 0;
  [[nodiscard]] virtual Status set_tray_menu_impl(std::string_view tray_id, const std::vector<MenuItem>& items) = 0;
  virtual void on_tray_menu_event_impl(std::function<void(std::string_view)> handler) = 0;
  virtual void exit_impl(int status) = 0;
  virtual void restart_impl(const std::string& executable) = 0;
  virtual FolderPicker& folder_picker_impl() = 0;
  virtual UrlOpener& url_opener_impl() = 0;
  virtual const UpdateSettings& update_settings_impl() const = 0;
  virtual std::string system_language_impl() const = 0;
};

using AppHandlePtr = std::shared_ptr<AppHandle>;

}  // namespace pastelo
