#include "app/run.hpp"

#include "app/build_app_context.hpp"
#include "app/setup.hpp"
#include "commands/dispatch.hpp"
#include "config/store.hpp"
#include "support/log.hpp"

namespace pastelo {

int run(int argc, char** argv, const RunOptions& options) {
  if (auto loaded = load_config(); !loaded) log::plain("Warning: Failed to load config on startup: " + loaded.error());

  ShellBuilder builder;
  builder.native_dialogs().system_url_opener().setup(setup_app).command_handler(dispatch_command);
  if (options.customize) options.customize(builder);

  auto context = build_app_context();
  if (!context) {
    log::plain("Failed to assemble the application context: " + context.error());
    return 101;
  }
  return builder.run(std::move(*context), argc, argv);
}

}  // namespace pastelo
