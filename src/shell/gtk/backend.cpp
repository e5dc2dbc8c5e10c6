/*
 * Starts the GTK application and hands out its folder picker.
 */
#include "shell/gtk/backend.hpp"

#include "shell/gtk/folder_picker.hpp"
#include "shell/gtk/gtk_app.hpp"

namespace pastelo::gtk {

int Backend::run(ShellConfig&& config, AppContext&& context, int argc, char** argv) {
  // Must be held by a shared_ptr, because GtkApp calls shared_from_this on itself.
  auto app = std::make_shared<GtkApp>(std::move(config), std::move(context));
  return app->run(argc, argv);
}

std::shared_ptr<FolderPicker> Backend::native_folder_picker() { return std::make_shared<GtkFolderPicker>(); }

}  // namespace pastelo::gtk
