#pragma once
// The native folder picker: GtkFileChooserNative (the portal where there is one, else the
// GTK dialog), single folder, modal and transient for its owner window.
#include <functional>
#include <string_view>

#include "shell/app_handle.hpp"

typedef struct _GtkWindow GtkWindow;

namespace pastelo::gtk {

class GtkFolderPicker final : public FolderPicker {
 public:
  using WindowFinder = std::function<GtkWindow*(std::string_view label)>;
  void set_window_finder(WindowFinder finder) { find_window_ = std::move(finder); }
  void pick_folder(const FolderPickerOptions& options, std::function<void(std::optional<std::string>)> done) override;

 private:
  WindowFinder find_window_;
};

}  // namespace pastelo::gtk
