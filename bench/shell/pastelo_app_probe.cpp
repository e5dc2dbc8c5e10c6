// pastelo-app with the probe: the same start-up and page, plus the measuring user script.
// `--asset-sizes` prints the embedded files' compressed and original sizes instead.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/run.hpp"
#include "assets/embedded_files.hpp"
#include "probe.hpp"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--asset-sizes") == 0) {
    std::size_t compressed = 0, original = 0;
    for (const auto& file : pastelo::assets::embedded_ui_files()) {
      compressed += file.compressed.size();
      original += file.size;
    }
    std::printf("%zu %zu\n", compressed, original);
    return 0;
  }
  pastelo::bench::mark("main");
  pastelo::RunOptions options;
  options.customize = [](pastelo::ShellBuilder& builder) {
    auto settings = pastelo::default_update_settings();
    settings.release_server_origin = "https://127.0.0.1:9";  // refused at once: no network in the figures
    builder.update_settings(settings);
    builder.on_view_created([](GtkWindow*, WebKitWebView* view) {
      pastelo::bench::mark("view-created");
      pastelo::bench::mark_load_events(view);
      if (std::getenv("PASTELO_PROBE_PAUSE_ANIMATIONS")) {  // to see what the page's animations cost
        WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
            "*, *::before, *::after { animation-play-state: paused !important; }", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
        webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view), sheet);
        webkit_user_style_sheet_unref(sheet);
      }
      pastelo::bench::install_probe(webkit_web_view_get_user_content_manager(view),
                                    "document.getElementById('root').childElementCount > 0",
                                    "window.pasteloBridge.invoke('ping', { request: {} })");
    });
  };
  return pastelo::run(argc, argv, options);
}
