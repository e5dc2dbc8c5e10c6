#include "shell/gtk/gtk_app.hpp"
#include "support/system_error.hpp"

#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/close_range.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <utility>

#include "shell/bridge_protocol.hpp"
#include "shell/gtk/activation.hpp"
#include "shell/gtk/folder_picker.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/gtk/web_view.hpp"
#include "support/log.hpp"

namespace pastelo::gtk {

namespace {

std::string resolve_executable(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.string();
  auto absolute = std::filesystem::absolute(argv0 ? argv0 : "", ec);
  return ec ? std::string(argv0 ? argv0 : "") : absolute.string();
}

// The tray host reads the icon from files: an icon theme folder of its own, with every size
// of the picture, so the host picks a sharp one at any scale. Identical bytes, so concurrent
// runs may share it. Returns the folder.
std::string write_tray_icons(const AppContext& context) {
  namespace fs = std::filesystem;
  const fs::path theme = fs::path(g_get_user_runtime_dir()) / context.identifier / "icons";
  for (const auto& icon : context.icons) {
    const std::string size = std::to_string(icon.size);
    const fs::path dir = theme / "hicolor" / (size + "x" + size) / "apps";
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path file = dir / (context.identifier + ".png");
    const fs::path temporary = dir / (context.identifier + ".png." + std::to_string(getpid()));
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(icon.png.data(), static_cast<std::streamsize>(icon.png.size()));
    }
    fs::rename(temporary, file, ec);
    if (ec) fs::remove(temporary, ec);
  }
  return theme.string();
}

GObjectPtr<GdkPixbuf> load_icon(const std::string& png) {
  if (png.empty()) return nullptr;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return nullptr;
  if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) ||
      !gdk_pixbuf_loader_close(loader.get(), nullptr))
    return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  return GObjectPtr<GdkPixbuf>(pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr);
}

// Every size: the window manager picks the one its scale needs.
void set_default_icons(const std::vector<IconImage>& icons) {
  std::vector<GObjectPtr<GdkPixbuf>> pixbufs;
  GList* list = nullptr;
  for (const auto& icon : icons) {
    if (auto pixbuf = load_icon(icon.png)) {
      list = g_list_append(list, pixbuf.get());
      pixbufs.push_back(std::move(pixbuf));
    }
  }
  if (list) gtk_window_set_default_icon_list(list);  // takes its own references
  g_list_free(list);
}

// The window's own background, under the web view, in the page's colour.
void paint_background(GtkWindow* window, const std::string& colour) {
  if (colour.empty()) return;
  GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  const std::string rule = "window { background-color: " + colour + "; }";
  if (!gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr)) return;
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void apply_rendering_policy() {
  if (composited_rendering()) return;
  // Software rendering: the DMA-BUF renderer's device probing delays the first view by
  // ~0.3 s and GDK's GLX set-up costs start-up time. Set before GTK starts; the web
  // processes inherit them. A value the user set wins.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_setenv("GDK_GL", "disable", FALSE);
}

}  // namespace

GtkApp::GtkApp(ShellConfig config, AppContext context)
    : config_(std::move(config)),
      context_(std::move(context)),
      bus_([this](std::uint64_t id, std::string_view, const std::string& payload) {
        return deliver_event(id, payload);
      }) {
  tasks_ = std::make_unique<TaskRunner>(config_.worker_threads);
  if (auto* picker = dynamic_cast<GtkFolderPicker*>(config_.folder_picker.get()))
    picker->set_window_finder([this](std::string_view label) { return find_window(label); });
}

GtkApp::~GtkApp() = default;

int GtkApp::run(int argc, char** argv) {
  mark_main_thread();
  executable_ = resolve_executable(argc > 0 ? argv[0] : nullptr);
  arguments_.assign(argv, argv + argc);

  apply_rendering_policy();
  const Activation launch = take_launch_activation();
  // One id everywhere the desktop looks, the desktop entry's: the program name is the X11
  // window class's instance and the Wayland app id; the class itself is set below.
  g_set_prgname(context_.identifier.c_str());
  if (!gtk_init_check(&argc, &argv)) {
    log::plain("Failed to start the shell: cannot open a display (is DISPLAY set? run under xvfb-run without one)");
    return 1;
  }
  gdk_set_program_class(context_.identifier.c_str());
  // WebKitGTK gives the page the language of the locale's character class, which its web
  // process sets up from the same environment as GTK did here.
  if (const char* ctype = std::setlocale(LC_CTYPE, nullptr)) system_language_ = ctype;
  static const bool named = (g_set_application_name(context_.product_name.c_str()), true);
  (void)named;
  set_default_icons(context_.icons);
  // The web process starts with the first load and takes half of the start-up: it goes
  // first, and what the back end prepares overlaps with it. Nothing of the page reaches
  // the back end before the loop runs.
  create_window();
  // A second launch brings the running window back and ends, as on macOS.
  instance_ = std::make_unique<SingleInstance>(context_.identifier, launch,
                                               [this](const Activation& activation) { bring_forward(activation); });
  if (!instance_->is_primary()) {
    log::plain("Pastelo is already running: its window was brought to the front");
    instance_.reset();
    tear_down();
    return 0;
  }
  if (config_.while_page_loads) config_.while_page_loads();
  // GTK itself applies a DESKTOP_STARTUP_ID to the first window; the Wayland token is ours.
  start(Activation{.token = launch.token, .startup_id = {}});
  loop_running_ = true;
  if (!exit_status_) gtk_main();
  loop_running_ = false;

  const int status = exit_status_.value_or(0);
  tear_down();
  if (config_.quit_abandons_tasks && tasks_->running() > 0) {
    // Quit does not wait for running tasks (a download, a check): end here, before static
    // destructors run under their feet.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  tasks_->wait_idle();
  return status;
}

void GtkApp::start(const Activation& activation) {
  // Shown at once: window and view already have the page's colour, so the first frame is
  // the page's, and the boot screen follows as soon as the entry page is parsed.
  gtk_widget_show_all(GTK_WIDGET(window_));
  present_window(window_, activation);
  // The tray and the setup step (with its update check) wait until the page has loaded, or
  // 1.5 s at most: until then the web process is starting, and on two cores the ~0.1 s they
  // cost came straight off the first picture (measured: 0.99x -> 0.88x of the bare window).
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkApp*>(self)->set_up();
                   }),
                   this);
  set_up_timeout_ = g_timeout_add(
      kSetUpAtTheLatestMs,
      [](gpointer self) -> gboolean {
        static_cast<GtkApp*>(self)->set_up_timeout_ = 0;
        static_cast<GtkApp*>(self)->set_up();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkApp::set_up() {
  if (set_up_started_) return;
  set_up_started_ = true;
  if (set_up_timeout_) g_source_remove(std::exchange(set_up_timeout_, 0));
  tray_ = std::make_unique<Tray>(context_.tray, write_tray_icons(context_), context_.identifier, context_.identifier);
  if (!config_.setup) return;
  Status set_up;
  try {
    set_up = config_.setup(shared_from_this());
  } catch (const std::exception& e) {
    set_up = fail(e.what());
  }
  if (!set_up) {
    log::plain("Failed to set up the application: " + set_up.error().text);
    finish(1);
  }
}

void GtkApp::create_window() {
  const auto& definition = context_.window;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ = GTK_WINDOW(window);
  gtk_window_set_title(window_, definition.title.c_str());
  paint_background(window_, definition.background);
  gtk_window_set_default_size(window_, definition.width, definition.height);
  gtk_window_set_resizable(window_, definition.resizable ? TRUE : FALSE);
  gtk_window_set_position(window_, definition.centered ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);

  view_ = create_web_view(*this);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_));
  // The window bears the title the page gives itself.
  g_signal_connect(view_, "notify::title", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer window) {
                     const char* title = webkit_web_view_get_title(view);
                     if (title && *title) gtk_window_set_title(GTK_WINDOW(window), title);
                   }),
                   window);
  if (config_.view_observer) config_.view_observer(window_, view_);
  load_entry_page(view_);
}

gboolean GtkApp::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto& app = *static_cast<GtkApp*>(self);
  if (!app.window_handler_) return FALSE;
  return app.window_handler_(WindowEvent{WindowEventKind::close_requested}) == CloseDecision::cancel ? TRUE : FALSE;
}

void GtkApp::on_destroy(GtkWidget*, gpointer self) {
  auto& app = *static_cast<GtkApp*>(self);
  app.window_ = nullptr;
  app.view_ = nullptr;
  app.bus_.clear();
}

void GtkApp::finish(int status) {
  if (!exit_status_) exit_status_ = status;
  if (loop_running_ && gtk_main_level() > 0) gtk_main_quit();
}

void GtkApp::tear_down() {
  if (set_up_timeout_) g_source_remove(std::exchange(set_up_timeout_, 0));
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  tray_.reset();
  // Before a restart too: the new process must become the running instance.
  if (instance_) instance_->release();
}

void GtkApp::bring_forward(const Activation& activation) {
  if (!window_) return;
  present_window(window_, activation);
}

GtkWindow* GtkApp::find_window(std::string_view label) {
  return (window_ && label == context_.window.label) ? window_ : nullptr;
}

Status GtkApp::deliver_event(std::uint64_t listener_id, const std::string& payload_json) {
  auto script = bridge::event_delivery_script(listener_id, payload_json);
  if (!script) return fail(script.error());
  auto self = weak_from_this();
  post_to_main([self, script = std::move(*script)] {
    auto app = self.lock();
    if (!app || !app->view_) return;
    webkit_web_view_evaluate_javascript(app->view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
  return {};
}

Status GtkApp::emit_impl(std::string_view event, std::string payload_json) {
  return bus_.emit(event, std::move(payload_json));
}

void GtkApp::spawn_impl(std::function<void()> task) { tasks_->run_quick(std::move(task)); }

void GtkApp::spawn_long_impl(std::function<void()> task) { tasks_->run_long(std::move(task)); }

void GtkApp::run_on_main_impl(std::function<void()> fn) { post_to_main(std::move(fn)); }

bool GtkApp::has_window_impl(std::string_view label) { return find_window(label) != nullptr; }

Status GtkApp::show_window_impl(std::string_view label) {
  GtkWindow* window = find_window(label);
  if (!window) return fail("window not found: " + std::string(label));
  gtk_widget_show(GTK_WIDGET(window));
  return {};
}

Status GtkApp::hide_window_impl(std::string_view label) {
  GtkWindow* window = find_window(label);
  if (!window) return fail("window not found: " + std::string(label));
  gtk_widget_hide(GTK_WIDGET(window));
  return {};
}

Status GtkApp::focus_window_impl(std::string_view label) {
  GtkWindow* window = find_window(label);
  if (!window) return fail("window not found: " + std::string(label));
  gtk_window_present(window);
  return {};
}

void GtkApp::on_window_event_impl(std::string_view label, std::function<CloseDecision(const WindowEvent&)> handler) {
  if (label == context_.window.label) window_handler_ = std::move(handler);
}

bool GtkApp::has_tray_impl(std::string_view id) { return tray_ && tray_->id() == id; }

Status GtkApp::set_tray_menu_impl(std::string_view tray_id, const std::vector<MenuItem>& items) {
  if (!has_tray_impl(tray_id)) return fail("tray icon not found: " + std::string(tray_id));
  return tray_->set_menu(items, &tray_handler_);
}

void GtkApp::on_tray_menu_event_impl(std::function<void(std::string_view)> handler) {
  tray_handler_ = std::move(handler);
}

void GtkApp::exit_impl(int status) {
  auto self = weak_from_this();
  post_to_main([self, status] {
    if (auto app = self.lock()) app->finish(status);
  });
}

void GtkApp::restart_impl(const std::string& executable) {
  auto self = weak_from_this();
  post_to_main([self, executable] {
    auto app = self.lock();
    if (!app) return;
    // After an update the new version is at the installed location, not where this
    // process's executable now lies.
    const std::string& program = executable.empty() ? app->executable_ : executable;
    app->tear_down();
    std::fflush(nullptr);
#if defined(__linux__) && defined(SYS_close_range)
    // Nothing of this process (sockets, the X connection) leaks into the new one.
    syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
    std::vector<char*> argv;
    for (auto& argument : app->arguments_) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    log::plain("Failed to restart: " + program + ": " + errno_text());
    app->finish(1);
  });
}

FolderPicker& GtkApp::folder_picker_impl() { return *config_.folder_picker; }
std::string GtkApp::system_language_impl() const { return system_language_; }
UrlOpener& GtkApp::url_opener_impl() { return *config_.url_opener; }
const UpdateSettings& GtkApp::update_settings_impl() const { return config_.update_settings; }

}  // namespace pastelo::gtk
