/*
 * The test gives the constructor a page script, sets up builder and fallback if it needs them,
 * then calls run(), which blocks in the shell's loop. Commands from the page arrive in handle(),
 * which answers the built-in ones by name. Its "report" branch stores the page's result and asks
 * the app to exit, so report and calls are read after run() returns.
 */
#pragma once
// Runs the real GTK shell (window, web view, bridge) on a test page served from an
// in-memory file map. The page drives itself and reports through the command "report",
// which ends the loop. A watchdog ends a run that never reports.
#include <glib.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "../assets/file_map_fixture.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/shell_builder.hpp"

namespace pastelo::testing {

class ShellHarness {
 public:
  explicit ShellHarness(std::string page_script)
      : files_(std::map<std::string, std::string>{
            {"/index.html",
             "<!doctype html><html><head><meta charset=\"utf-8\"><title>test</title></head><body><div id=\"root\">"
             "</div><script type=\"module\" src=\"/test.js\"></script></body></html>"},
            {"/test.js", std::move(page_script)}}) {
    // mkdtemp overwrites the X characters with the name it picks, so the pattern has to be a
    // writable array.
    char pattern[] = "/tmp/pastelo-shell-test-XXXXXX";
    config_dir_ = mkdtemp(pattern);
    setenv("PASTELO_CONFIG_DIR", config_dir_.c_str(), 1);
  }
  ~ShellHarness() { std::system(("rm -rf '" + config_dir_ + "'").c_str()); }

  ShellBuilder builder;
  // Stays empty when the loop ends without a report, so tests check it before reading.
  std::optional<nlohmann::json> report;
  std::vector<std::string> calls;  // command names in arrival order

  // Handles the test commands; anything else goes to `fallback` (unknown when none).
  CommandHandler fallback;

  int run() {
    builder.wait_for_tasks_on_quit();
    builder.command_handler([this](const AppHandlePtr& app, std::string_view name, std::string_view args,
                                   const ResponderPtr& responder) { return handle(app, name, args, responder); });
    AppContext context;
    context.product_name = "pastelo-app";
    context.version = "0.1.0";
    context.identifier = "com.norvale.pastelo-app.test";
    context.window = {"main", "pastelo-app", 800, 600, true, false};
    context.tray = {"main", "Pastelo", true};
    context.files = files_.map();
    g_timeout_add_seconds(
        90,
        [](gpointer) -> gboolean {
          std::fprintf(stderr, "shell harness: the page never reported\n");
          // _Exit ends the process at once, without waiting for the loop or any task that may be
          // stuck.
          std::_Exit(3);
        },
        nullptr);
    // argv holds writable strings and ends with a null pointer, as the C convention for main
    // requires.
    char arg0[] = "shell-test";
    char* argv[] = {arg0, nullptr};
    return builder.run(std::move(context), 1, argv);
  }

 private:
  // Returns true when the command was taken, even if no answer is sent, and false when it is
  // unknown.
  bool handle(const AppHandlePtr& app, std::string_view name, std::string_view args, const ResponderPtr& responder) {
    calls.emplace_back(name);
    const auto request = nlohmann::json::parse(args);
    if (name == "echo") {
      responder->resolve(std::string(args));
    } else if (name == "echo_async") {
      // The task may run after this call has returned, so it takes its own copy of the viewed
      // text.
      app->spawn([responder, args = std::string(args)] { responder->resolve(args); });
    } else if (name == "fail_json") {
      responder->reject_json(R"({"code":"101002","message":"参数错误","requestId":"x-1"})");
    } else if (name == "fail_text") {
      responder->reject_text("refused plainly");
    } else if (name == "drop") {
      // Handled, never answered: the responder goes away.
    } else if (name == "on_main_thread") {
      // Read before the task is spawned, so the answer describes the thread that handle() runs on
      // and not the task's.
      const bool here = gtk::on_main_thread();
      app->spawn([responder, here] { responder->resolve(here ? "true" : "false"); });
    } else if (name == "emit") {
      app->spawn([app, responder, request] {
        nlohmann::json failures = nlohmann::json::array();
        for (const auto& payload : request["payloads"]) {
          auto sent = app->emit(request["event"].get<std::string>(), payload.dump());
          // Failures are collected rather than ending the loop; an empty array tells the page that
          // each emit succeeded.
          if (!sent) failures.push_back(sent.error().text);
        }
        responder->resolve(failures.dump());
      });
    } else if (name == "report") {
      // Stored before exit() so that the result is in place when run() returns.
      report = request;
      responder->resolve("null");
      app->exit(0);
    } else {
      // Without a fallback this yields false, which marks the command as unknown.
      return fallback && fallback(app, name, args, responder);
    }
    return true;
  }

  std::string config_dir_;
  FileMapFixture files_;
};

}  // namespace pastelo::testing
