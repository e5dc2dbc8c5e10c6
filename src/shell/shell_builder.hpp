#pragma once
// The desktop shell as the program sees it, whatever the platform: register services, the
// setup step and the command handler, then run the application built from the build-time
// context. Everything the core sees goes through AppHandle; the backend that runs it is
// picked in shell/backend.hpp.
#include <functional>
#include <memory>
#include <string_view>

#include "shell/app_context.hpp"
#include "shell/app_handle.hpp"
#include "shell/backend.hpp"
#include "shell/responder.hpp"

namespace pastelo {

using SetupFn = std::function<Status(const AppHandlePtr&)>;
using CommandHandler =
    std::function<bool(const AppHandlePtr&, std::string_view name, std::string_view args_json, const ResponderPtr&)>;
// Sees the window and its view after they are made and before the page loads (tests, benchmarks).
using ViewObserver = std::function<void(ShellBackend::NativeWindow, ShellBackend::NativeView)>;

struct ShellConfig {
  std::shared_ptr<FolderPicker> folder_picker;
  std::shared_ptr<UrlOpener> url_opener;
  SetupFn setup;
  CommandHandler command_handler;
  UpdateSettings update_settings = default_update_settings();
  ViewObserver view_observer;
  // Main thread, once the page has started loading and before the event loop runs: the
  // page cannot reach the back end before it has ended.
  std::function<void()> while_page_loads;
  unsigned worker_threads = 4;
  // Quit never waits for running tasks (a download): the process ends at once. In-process
  // tests that run the shell repeatedly wait for them instead.
  bool quit_abandons_tasks = true;
};

class ShellBuilder {
 public:
  // The platform's folder picker (a native dialog, transient for its owner window).
  ShellBuilder& native_dialogs();
  ShellBuilder& folder_picker(std::shared_ptr<FolderPicker> picker);
  // xdg-open (macOS: /usr/bin/open), detached.
  ShellBuilder& system_url_opener();
  ShellBuilder& url_opener(std::shared_ptr<UrlOpener> opener);
  ShellBuilder& setup(SetupFn setup);
  ShellBuilder& command_handler(CommandHandler handler);
  ShellBuilder& update_settings(UpdateSettings settings);
  ShellBuilder& on_view_created(ViewObserver observer);
  ShellBuilder& while_page_loads(std::function<void()> step);
  ShellBuilder& wait_for_tasks_on_quit(bool wait = true);

  // Builds the application (tray icon included), runs the event loop on this thread,
  // creates the window "main", calls the setup step, and returns the exit status once the
  // loop ends. Errors (no display, a failing setup step) give a line on standard error and
  // a non-zero status.
  int run(AppContext context, int argc, char** argv);

 private:
  ShellConfig config_;
};

}  // namespace pastelo
