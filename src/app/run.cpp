#include "app/run.hpp"

#include "app/build_app_context.hpp"
#include "app/setup.hpp"
#include "config/store.hpp"
#include "support/log.hpp"

namespace pastelo {

int run(int argc, char** argv, const RunOptions& options) {
  ShellBuilder builder;
  builder.native_dialogs().system_url_opener().setup(setup_app).command_handler(dispatch_and_follow_language);
  // Overlaps with the web process's start; done before any command of the page is read.
  builder.while_page_loads([] {
    if (auto loaded = load_config(); !loaded)
      log::plain("Warning: Failed to load config on startup: " + loaded.error().text);
  });
  if (options.customize) options.customize(builder);

  auto context = build_app_context();
  if (!context) {
    log::plain("Failed to assemble the application context: " + context.error().text);
    return 101;
  }
  return builder.run(std::move(*context), argc, argv);
}

}  // namespace pastelo
