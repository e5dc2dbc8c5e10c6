#pragma once
// The one place that picks the platform backend. A backend is one folder beside gtk/ with
// a `backend.hpp` that declares a `Backend` of this shape (see docs/architecture.md):
//
//   struct Backend {
//     using NativeWindow = ...;  using NativeView = ...;   // handed to view observers
//     static int run(ShellConfig&& config, AppContext&& context, int argc, char** argv);
//     static std::shared_ptr<FolderPicker> native_folder_picker();
//   };
#include "shell/gtk/backend.hpp"

namespace pastelo {

using ShellBackend = gtk::Backend;

}  // namespace pastelo
