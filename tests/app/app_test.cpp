// pastelo-app's start-up, tray and window behaviour, in the real shell and web view.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/run.hpp"
#include "app/setup.hpp"
#include "commands/catalogue.hpp"
#include "commands/dispatch.hpp"
#include "fake_app_handle.hpp"
#include "support/log.hpp"
#include "support/process.hpp"

namespace pastelo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives a test its own configuration folder and a copy of the log. A test hands run_app its hooks,
// blocks until the application ends, then judges the exit status, the captured lines and the files
// left behind.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/pastelo-app-test-XXXXXX";
    config_dir = mkdtemp(pattern);
    setenv("PASTELO_CONFIG_DIR", config_dir.c_str(), 1);
    log::set_sink_for_tests([this](std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
    });
  }
  // The sink captures this fixture, so it is taken out before the fixture goes; a line logged
  // later would otherwise be appended to a destroyed vector.
  void TearDown() override {
    log::set_sink_for_tests(nullptr);
    fs::remove_all(config_dir);
  }

  // The real start-up, with the update check pointed at a port that refuses at once.
  int run_app(std::function<void(ShellBuilder&)> customize, std::vector<std::string> arguments = {"pastelo-app"}) {
    RunOptions options;
    // The test's own hook runs last, so it can override what is set here: the restart and quit
    // tests turn wait_for_tasks_on_quit off again that way.
    options.customize = [customize = std::move(customize)](ShellBuilder& builder) {
      auto settings = default_update_settings();
      settings.release_server_origin = "https://127.0.0.1:9";
      builder.update_settings(settings).wait_for_tasks_on_quit();
      customize(builder);
    };
    // A watchdog for a run that hangs with its loop still turning: after 90 seconds it ends the
    // whole process with status 3. _Exit runs no destructors, so nothing left waiting can hold the
    // process back.
    g_timeout_add_seconds(
        90,
        [](gpointer) -> gboolean {
          std::fprintf(stderr, "app test: no end in sight\n");
          std::_Exit(3);
        },
        nullptr);
    // The pointers lead into the by-value `arguments`, which stays alive and unchanged in size
    // until run returns. The closing null is the usual argv terminator and is not part of the
    // count: one argument gives a count of 1 and two pointers.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return run(static_cast<int>(arguments.size()), argv.data(), options);
  }

  // Returns a copy made under the lock, so a test can walk the lines and keep references into them
  // even if something still logs.
  std::vector<std::string> log_lines() {
    std::lock_guard lock(mutex);
    return lines;
  }

  fs::path config_dir;
  // Guards `lines`: the sink appends under it and log_lines copies under it.
  std::mutex mutex;
  std::vector<std::string> lines;
};

// A setup step that does the real work and then asks the application to exit, for tests that need
// only the start-up. The result of setup_app is still passed on, so a failing setup is not hidden
// by the exit.
SetupFn setup_then_quit() {
  return [](const AppHandlePtr& app) {
    auto set_up = setup_app(app);
    app->exit(0);
    return set_up;
  };
}

TEST_F(AppTest, CreatesTheConfigFileBeforeThePageCommits) {
  bool window_made = false, config_existed = false;
  const int status = run_app([&](ShellBuilder& builder) {
    builder.setup(setup_then_quit());
    builder.on_view_created([&](GtkWindow* window, WebKitWebView* view) {
      window_made = true;
      // The page may start loading before the configuration is read, but it can ask for
      // nothing before it has committed: by then the file is there.
      g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer seen) {
                         // A lambda without captures is needed to become a C callback, so the
                         // flag's address travels as the user data. The flag lives in the test
                         // body, which is blocked in run_app while the signal can fire.
                         if (event == WEBKIT_LOAD_COMMITTED)
                           *static_cast<bool*>(seen) =
                               fs::exists(getenv("PASTELO_CONFIG_DIR") + std::string("/config.json"));
                       }),
                       &config_existed);
      // Before the page has loaded, the window already bears its title and its colour.
      EXPECT_STREQ(gtk_window_get_title(window), "Pastelo - 儿童绘画创作工具");
      GdkRGBA background{};
      webkit_web_view_get_background_color(view, &background);
      // GDK prints an opaque colour as rgb(...) and a translucent one as rgba(...), so the
      // comparison checks the opacity along with the three channels.
      gchar* colour = gdk_rgba_to_string(&background);
      EXPECT_STREQ(colour, "rgb(255,248,240)");
      g_free(colour);
      int width = 0, height = 0;
      gtk_window_get_default_size(window, &width, &height);
      EXPECT_EQ(width, 800);
      EXPECT_EQ(height, 600);
      EXPECT_TRUE(gtk_window_get_resizable(window));
    });
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(window_made);
  EXPECT_TRUE(config_existed);
}

// A truncated file is kept aside and the app starts from defaults.
TEST_F(AppTest, KeepsACorruptConfigAsideAndOpensTheWindow) {
  // The text stops where the value should follow, so it cannot parse. The stream is a temporary:
  // it is closed at the end of the statement, and the file is complete before the application
  // starts.
  std::ofstream(config_dir / "config.json") << "{\"config_version\": ";
  bool window_made = false;
  const int status = run_app([&](ShellBuilder& builder) {
    builder.setup(setup_then_quit());
    builder.on_view_created([&](GtkWindow*, WebKitWebView*) { window_made = true; });
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(window_made);
  const auto lines = log_lines();
  // Fatal on purpose: front() on an empty vector would be undefined behaviour. The next check
  // looks at the first line, so the warning must also come before anything else that is logged.
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(
      lines.front().starts_with(R"(level=WARN msg="Config file unreadable; kept aside and started from defaults")"))
      << lines.front();
  EXPECT_TRUE(fs::is_regular_file(config_dir / "config.json"));
}

// One it cannot read at all (here a folder at its name) only warns.
TEST_F(AppTest, WarnsAboutAnUnreadableConfigAndStillOpensTheWindow) {
  // A folder can be opened by name but not read as a file, which makes the read fail even for
  // root, where removing the permissions would not.
  fs::create_directories(config_dir / "config.json");
  bool window_made = false;
  const int status = run_app([&](ShellBuilder& builder) {
    builder.setup(setup_then_quit());
    builder.on_view_created([&](GtkWindow*, WebKitWebView*) { window_made = true; });
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(window_made);
  const auto lines = log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.front().starts_with("Warning: Failed to load config on startup: Failed to read config file: "))
      << lines.front();
}

TEST_F(AppTest, StopsWithAMessageWhenTheSetupStepFails) {
  // The step fails without asking for an exit, so the run has to end by itself; otherwise the
  // watchdog would stop it.
  const int status = run_app(
      [](ShellBuilder& builder) { builder.setup([](const AppHandlePtr&) -> Status { return fail("menu refused"); }); });
  EXPECT_NE(status, 0);
  const auto lines = log_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Failed to set up the application: menu refused"), lines.end());
}

// Every command of the table in its order, then an unknown one. The commands whose answers
// the test reads get chosen arguments; the others an empty request (or an empty string).
std::string every_command_call() {
  const json chosen = {
      {"ping", {{"request", {{"message", "hi"}}}}},
      {"greet", {{"name", "Ada"}}},
      {"save_config_command", {{"request", {{"locale", "en-US"}}}}},
      {"update_save_path", {{"request", {{"save_path", " /tmp/saved "}}}}},
      {"open_external_link", {{"request", {{"url", "https://norvale.app/news"}}}}},
  };
  // An ordered object keeps the insertion order, where plain json would sort the names. The
  // script's Object.entries then walks the calls in the table's order, with the unknown command
  // last.
  nlohmann::ordered_json calls = nlohmann::ordered_json::object();
  for (const CommandInfo& command : COMMAND_CATALOGUE) {
    const std::string name(command.name);
    // `chosen` is const, and operator[] on a const object needs the key to exist, hence the test
    // first. A command without an entry gets its argument's name with an empty value: an argument
    // called request gives {"request": {}}, or {"request": ""} when the command is plain.
    calls[name] = chosen.contains(name)
                      ? chosen[name]
                      : json{{std::string(command.argument), command.plain ? json("") : json::object()}};
  }
  // Differs from ping only in its first letter, so it also shows that names are matched with
  // regard to case.
  calls["Ping"] = {{"request", json::object()}};
  return calls.dump();
}

void call_every_command_when_loaded(WebKitWebView* v, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // JSON text is a valid JavaScript literal, so the calls are pasted in as they are. The calls run
  // one after another, and a rejection is stored as err instead of thrown, so one refused command
  // does not keep the others or the final report from being sent.
  const std::string script = R"JS((async () => {
    const b = window.pasteloBridge;
    const calls = )JS" + every_command_call() +
                             R"JS(;
    const results = {};
    for (const [name, args] of Object.entries(calls))
      results[name] = await b.invoke(name, args).then((ok) => ({ ok }), (err) => ({ err }));
    await b.invoke('__report', results);
  })())JS";
  // No callback is given: the outcome comes back through the bridge as the __report command, not
  // as the script's value.
  webkit_web_view_evaluate_javascript(v, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The page of the real UI calls every command of the catalogue through the bridge.
TEST_F(AppTest, AnswersEveryCommandOfThePage) {
  auto picker = std::make_shared<testing::FakeFolderPicker>();
  // A file URI with an escaped space; the page must get the decoded path, "/tmp/chosen folder".
  picker->answer = "file:///tmp/chosen%20folder";
  auto opener = std::make_shared<testing::FakeUrlOpener>();
  std::optional<json> report;
  const int status = run_app([&](ShellBuilder& builder) {
    builder.folder_picker(picker).url_opener(opener);
    builder.command_handler(
        [&](const AppHandlePtr& app, std::string_view name, std::string_view args, const ResponderPtr& responder) {
          // __report is the test's own command, caught before the dispatcher, which would not know
          // it. It stores the results and ends the run; other names go to the real
          // dispatch_command.
          if (name == "__report") {
            report = json::parse(args);
            responder->resolve("null");
            app->exit(0);
            return true;
          }
          return dispatch_command(app, name, args, responder);
        });
    builder.on_view_created([](GtkWindow*, WebKitWebView* view) {
      g_signal_connect(view, "load-changed", G_CALLBACK(call_every_command_when_loaded), nullptr);
    });
  });
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(report);
  const json& r = *report;
  // One result per catalogue entry plus one for Ping. Two entries with the same name would share a
  // key and make the count fall short.
  ASSERT_EQ(r.size(), std::size(COMMAND_CATALOGUE) + 1) << r.dump();
  for (const CommandInfo& command : COMMAND_CATALOGUE) {
    const std::string name(command.name);
    EXPECT_TRUE(r[name].contains("ok") || r[name].contains("err")) << name << " " << r[name];
  }
  EXPECT_EQ(r["ping"]["ok"]["code"], "000001");
  EXPECT_EQ(r["ping"]["ok"]["message"], "pong: hi");
  EXPECT_TRUE(r["greet"]["ok"].get<std::string>().starts_with("Hello, Ada! You've been greeted from ")) << r["greet"];
  EXPECT_EQ(r["load_config_command"]["ok"]["code"], "000001");
  EXPECT_EQ(r["save_config_command"]["ok"]["data"]["locale"], "en-US");
  EXPECT_EQ(r["get_settings"]["ok"]["data"]["version"], "v0.1.0");
  EXPECT_EQ(r["select_folder"]["ok"]["data"]["selected_path"], "/tmp/chosen folder");
  EXPECT_EQ(r["update_save_path"]["ok"]["data"]["save_path"], "/tmp/saved");
  EXPECT_EQ(r["open_external_link"]["ok"]["data"]["opened"], true);
  EXPECT_EQ(opener->opened, std::vector<std::string>{"https://norvale.app/news"});
  // With the release server out of reach either outcome is accepted, but a failure must be an
  // object, unlike the plain string an unknown command gets.
  for (const char* name : {"check_update", "start_update"})
    EXPECT_TRUE(r[name].contains("ok") || r[name]["err"].is_object()) << name << " " << r[name];
  EXPECT_EQ(r["Ping"]["err"], "command Ping not found");
}

// Talks to the tray's menu as a tray host would: over D-Bus (com.canonical.dbusmenu).
struct TrayDriver {
  // g_bus_get_sync returns the connection shared by the whole process, so its unique name
  // addresses the menu this same process exports. `name` is initialised from `bus` and must stay
  // declared after it.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  std::string name = g_dbus_connection_get_unique_name(bus);
  // The item is named by the application id, with every character outside [A-Za-z0-9_] as "_".
  static constexpr const char* kPath = "/org/ayatana/NotificationItem/com_norvale_pastelo_app/Menu";

  // Item label -> (id, properties) of the menu's top level, in order.
  json layout() {
    // Asks for the root item 0 with all levels below it (-1), and an empty name list stands for
    // all properties.
    GVariant* reply = call("GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    json items = json::array();
    // A failed call gives an empty list, so a caller that polls sees a size of 0 and can try
    // again.
    if (!reply) return items;
    // The reply holds a revision and then the root item; the root holds its id, its properties and
    // its children, hence child 1 here and child 2 below. These getters return new references,
    // which are released at the end.
    GVariant* root = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      gint32 id = 0;
      GVariant* properties = nullptr;
      g_variant_get_child(child, 0, "i", &id);
      g_variant_get_child(child, 1, "@a{sv}", &properties);
      json item{{"id", id}};
      // "&s" borrows the text from `properties` without copying. The json item makes its own copy,
      // so the properties may be released afterwards.
      const char* text = nullptr;
      if (g_variant_lookup(properties, "label", "&s", &text)) item["label"] = text;
      if (g_variant_lookup(properties, "type", "&s", &text)) item["type"] = text;
      if (GVariant* shortcut = g_variant_lookup_value(properties, "shortcut", nullptr)) {
        gchar* printed = g_variant_print(shortcut, FALSE);
        item["shortcut"] = printed;
        g_free(printed);
        g_variant_unref(shortcut);
      }
      items.push_back(item);
      g_variant_unref(properties);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(reply);
    return items;
  }

  // Sends a click to the first item with this label. A missing label is recorded as a failure but
  // does not stop the caller, so the sequence goes on to its attempt to quit.
  void click(const json& items, const std::string& label) {
    for (const auto& item : items)
      if (item.value("label", "") == label) {
        GVariant* reply =
            call("Event", g_variant_new("(isvu)", item["id"].get<gint32>(), "clicked", g_variant_new_int32(0), 0u));
        if (reply) g_variant_unref(reply);
        return;
      }
    ADD_FAILURE() << "no tray item " << label;
  }

  // Our own connection exports the menu; the call must not block the loop that answers it.
  GVariant* call(const char* method, GVariant* parameters) {
    // The callback writes to this local variable through its address, so the function must not
    // return before `done` is set, even when the call has failed.
    struct Pending {
      GVariant* reply = nullptr;
      bool done = false;
    } pending;
    g_dbus_connection_call(
        bus, name.c_str(), kPath, "com.canonical.dbusmenu", method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          // An error or the 5-second timeout yields null and its details are dropped. A non-null
          // reply belongs to the caller, which has to unref it.
          p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          p->done = true;
        },
        &pending);
    while (!pending.done) g_main_context_iteration(nullptr, TRUE);
    return pending.reply;
  }
};

// Evaluates a script in the page and waits for its value (as JSON text).
std::string evaluate(WebKitWebView* view, const char* script) {
  struct Pending {
    std::string value;
    bool done = false;
  } pending;
  webkit_web_view_evaluate_javascript(
      view, script, -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        // A script that throws gives no value and leaves the result empty. Otherwise the text is
        // JSON, so a string keeps its quotes: page-1 comes back as "\"page-1\"".
        if (value) {
          char* json_text = jsc_value_to_json(value, 0);
          p->value = json_text ? json_text : "";
          g_free(json_text);
          g_object_unref(value);
        }
        p->done = true;
      },
      &pending);
  while (!pending.done) g_main_context_iteration(nullptr, TRUE);
  return pending.value;
}

// What the tray run saw, gathered inside the loop and checked after it ends. The flags start at
// the value that fails the test, which is why visible_after_hide_item starts as true: a step that
// was not reached cannot pass.
struct TrayRun {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  int loads = 0;
  bool page_settled = false;
  json menu;
  json menu_in_english;  // after the page switched the language
  bool hidden_after_close = false, visible_after_show = false, visible_after_hide_item = true;
  std::string token_after_show;
  int loads_after_show = 0;
};

// Handles the events that are ready and returns once none is left, without waiting for new ones.
void settle() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

gboolean drive_window_and_tray(gpointer data) {
  auto& run = *static_cast<TrayRun*>(data);
  // The token lives in the page's window object and would be lost on a reload, so reading it back
  // later shows that hiding and showing kept the same page.
  evaluate(run.view, "window.__pageToken = 'page-1'");
  gtk_window_close(run.window);  // what the title bar's close button does
  settle();
  run.hidden_after_close = !gtk_widget_get_visible(GTK_WIDGET(run.window));
  TrayDriver tray;
  run.menu = tray.layout();
  tray.click(run.menu, "显示主窗口");
  settle();
  run.visible_after_show = gtk_widget_get_visible(GTK_WIDGET(run.window));
  run.token_after_show = evaluate(run.view, "window.__pageToken");
  run.loads_after_show = run.loads;
  tray.click(run.menu, "隐藏主窗口");
  settle();
  run.visible_after_hide_item = gtk_widget_get_visible(GTK_WIDGET(run.window));
  // The page switches to English: the tray says it at once.
  evaluate(run.view, "window.pasteloBridge.invoke('save_config_command', {request: {locale: 'en-US'}}), true");
  // The script returns true at once, without waiting for the command's promise, so the new labels
  // appear at some later point. The menu is polled about every 50 ms for up to 20 seconds.
  const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  for (;;) {
    settle();
    run.menu_in_english = tray.layout();
    // The size is checked before index 3 is used; layout may return an empty list.
    if (run.menu_in_english.size() == 4 && run.menu_in_english[3].value("label", "") == "Quit") break;
    if (g_get_monotonic_time() > deadline) {
      // Quits through the Chinese menu read earlier, so the run ends by itself and the label
      // comparison in the test reports the failure.
      tray.click(run.menu, "退出");
      return G_SOURCE_REMOVE;
    }
    g_usleep(50 * 1000);
  }
  tray.click(run.menu_in_english, "Quit");
  return G_SOURCE_REMOVE;
}

void on_tray_run_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& run = *static_cast<TrayRun*>(data);
  if (event == WEBKIT_LOAD_STARTED) ++run.loads;
  // Only the first finished load starts the sequence. Later loads are still counted above, so an
  // unwanted reload shows up in loads_after_show.
  if (event != WEBKIT_LOAD_FINISHED || run.page_settled) return;
  run.page_settled = true;
  g_idle_add(drive_window_and_tray, data);  // leave the signal handler before driving the loop
}

TEST_F(AppTest, CloseHidesAndTheTrayBringsTheSamePageBackThenQuits) {
  // A Chinese reader, whatever the system's language; the page switches to English below.
  std::ofstream(config_dir / "config.json") << R"({"config_version":1,"locale":"zh-CN"})";
  TrayRun r;
  const int status = run_app([&](ShellBuilder& builder) {
    builder.on_view_created([&](GtkWindow* window, WebKitWebView* view) {
      r.window = window;
      r.view = view;
      g_signal_connect(view, "load-changed", G_CALLBACK(on_tray_run_load), &r);
    });
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(r.hidden_after_close);
  EXPECT_TRUE(r.visible_after_show);
  EXPECT_EQ(r.token_after_show, "\"page-1\"");
  EXPECT_EQ(r.loads_after_show, 1);
  EXPECT_FALSE(r.visible_after_hide_item);
  ASSERT_EQ(r.menu.size(), 4u) << r.menu.dump();
  EXPECT_EQ(r.menu[0].value("label", ""), "显示主窗口");
  EXPECT_EQ(r.menu[1].value("label", ""), "隐藏主窗口");
  EXPECT_EQ(r.menu[2].value("type", ""), "separator");
  EXPECT_EQ(r.menu[3].value("label", ""), "退出");
  EXPECT_EQ(r.menu[3].value("shortcut", ""), "[['Control', 'q']]");
  std::vector<std::string> english;
  // The separator has no label, so its type stands in for it in the comparison.
  for (const auto& item : r.menu_in_english) english.push_back(item.value("label", item.value("type", "")));
  EXPECT_EQ(english, (std::vector<std::string>{"Show main window", "Hide main window", "separator", "Quit"}));
}

TEST_F(AppTest, QuitEndsWithStatusZeroWhileATaskStillRuns) {
  // In this style the child starts the test binary afresh instead of continuing from a fork, which
  // matters once GTK and other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int status = run_app([](ShellBuilder& builder) {
          builder.wait_for_tasks_on_quit(false);  // as pastelo-app does
          builder.setup([](const AppHandlePtr& app) {
            auto set_up = setup_app(app);
            // The task has to be running before the quit is requested; a quit that waited for it
            // would not finish.
            app->spawn([] {
              for (;;) pause();  // a download that never ends
            });
            on_tray_menu_event(app, TRAY_QUIT);
            return set_up;
          });
        });
        std::exit(status);
      },
      ::testing::ExitedWithCode(0), "");
}

// The restarted process is this test binary again, with this death test's own arguments:
// it finds the marker in its environment and records what it was started with.
TEST_F(AppTest, RestartStartsTheSameExecutableWithTheSameArguments) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Death-test children set up their own fixture: the record's place travels in the environment.
  if (!getenv("PASTELO_TEST_RECORD")) setenv("PASTELO_TEST_RECORD", (config_dir / "restarted").c_str(), 1);
  const fs::path record = getenv("PASTELO_TEST_RECORD");
  const auto arguments = ::testing::internal::GetArgvs();
  EXPECT_EXIT(
      {
        if (getenv("PASTELO_TEST_RESTARTED")) {
          {
            // The inner block closes the stream before _Exit, which flushes nothing; without it
            // the record could stay empty.
            std::ofstream out(record);
            for (const auto& argument : arguments) out << argument << "\n";
            out << "exe=" << fs::read_symlink("/proc/self/exe").string() << "\n";
          }
          std::_Exit(0);
        }
        setenv("PASTELO_TEST_RESTARTED", "1", 1);
        run_app(
            [](ShellBuilder& builder) {
              builder.wait_for_tasks_on_quit(false);
              builder.setup([](const AppHandlePtr& app) {
                auto set_up = setup_app(app);
                app->restart();
                return set_up;
              });
            },
            arguments);
        std::_Exit(1);  // restart came back
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream in(record);
  std::string text(std::istreambuf_iterator<char>(in), {});
  std::string expected;
  for (const auto& argument : arguments) expected += argument + "\n";
  // Only the beginning is compared, because the death-test child was started with the parent's
  // arguments followed by GoogleTest's own flags, and the restarted process inherits those too.
  EXPECT_TRUE(text.starts_with(expected)) << text;
  EXPECT_NE(text.find("exe=" + fs::read_symlink("/proc/self/exe").string()), std::string::npos) << text;
  // Environment variables outlast the fixture; a later test in this process would otherwise keep
  // this path, whose folder is removed in TearDown.
  unsetenv("PASTELO_TEST_RECORD");
}

// A second launch is this test binary again, started by the running one: it runs the same
// start-up and must end at once with status 0, bringing the first window back.
TEST_F(AppTest, SecondLaunchBringsTheWindowBackAndEnds) {
  if (getenv("PASTELO_TEST_SECOND_LAUNCH")) {
    const int status = run_app([](ShellBuilder& builder) {
      builder.setup([](const AppHandlePtr&) -> Status { std::_Exit(7); });  // never the second's
    });
    // 42 tells this branch apart from an ordinary passing test run, which exits with 0. A setup
    // that ran gives 7, and a start-up with a non-zero status gives 1.
    std::_Exit(status == 0 ? 42 : 1);
  }
  GtkWindow* window = nullptr;
  // Written by the worker thread and read by the test. -1 means no result arrived, and -2 that the
  // second process could not be run or timed out.
  std::atomic<int> second_status{-1};
  bool came_back = false;
  const int status = run_app([&](ShellBuilder& builder) {
    builder.on_view_created([&](GtkWindow* w, WebKitWebView*) { window = w; });
    builder.setup([&](const AppHandlePtr& app) {
      auto set_up = setup_app(app);
      (void)app->hide_window(MAIN_WINDOW);
      // run_program waits for the second process, which needs this one's main loop to answer it,
      // so the wait happens on another thread. The captured locals stay valid because the run ends
      // only after the callback below has used them.
      std::thread([&, app] {
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const std::string filter = "--gtest_filter=AppTest.SecondLaunchBringsTheWindowBackAndEnds";
        setenv("PASTELO_TEST_SECOND_LAUNCH", "1", 1);
        // The 60-second limit is below the watchdog's 90, so a second launch that hangs is
        // reported as -2 before the whole process is stopped.
        auto run = run_program({self, filter}, {.time_limit = std::chrono::seconds(60)});
        unsetenv("PASTELO_TEST_SECOND_LAUNCH");
        second_status = run && !run->timed_out ? run->exit_code : -2;
        // GTK widgets may be used only on the main thread. The window was hidden during setup, so
        // finding it visible here shows that the second launch brought it back.
        app->run_on_main([&, app] {
          came_back = window && gtk_widget_get_visible(GTK_WIDGET(window));
          app->exit(0);
        });
      }).detach();
      return set_up;
    });
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(second_status.load(), 42);  // ended with status 0, never set up
  EXPECT_TRUE(came_back);
}

// After an update the restart runs the new process while this one ends: the new one must
// become the running instance, not hand over to the ending one and vanish.
TEST_F(AppTest, RestartedProcessBecomesTheRunningInstance) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!getenv("PASTELO_TEST_RECORD")) setenv("PASTELO_TEST_RECORD", (config_dir / "restarted").c_str(), 1);
  const fs::path record = getenv("PASTELO_TEST_RECORD");
  const auto arguments = ::testing::internal::GetArgvs();
  EXPECT_EXIT(
      {
        const bool restarted = getenv("PASTELO_TEST_RESTARTED") != nullptr;
        setenv("PASTELO_TEST_RESTARTED", "1", 1);
        const int status = run_app(
            [&](ShellBuilder& builder) {
              builder.wait_for_tasks_on_quit(false);
              builder.setup([&](const AppHandlePtr& app) {
                auto set_up = setup_app(app);
                if (restarted) {
                  // The temporary stream is closed within the statement, so the text is in the
                  // file before the exit. Had the new process handed over to the old one, its
                  // setup would not run and the record would be missing.
                  std::ofstream(record) << "set up after the restart\n";
                  app->exit(0);
                } else {
                  app->restart();
                }
                return set_up;
              });
            },
            arguments);
        std::_Exit(restarted ? status : 1);  // the first run never comes back here
      },
      ::testing::ExitedWithCode(0), "");
  // A record that does not exist reads as an empty string and fails the comparison.
  std::ifstream in(record);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "set up after the restart\n");
  unsetenv("PASTELO_TEST_RECORD");
  unsetenv("PASTELO_TEST_RESTARTED");
}

}  // namespace
}  // namespace pastelo
