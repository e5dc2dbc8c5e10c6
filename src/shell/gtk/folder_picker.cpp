/*
 * Shows a native folder dialog without blocking and reports the outcome through a callback.
 * pick_folder moves the callback to the heap and passes it as the signal's data, and on_response
 * frees it after its single call.
 */
#include "shell/gtk/folder_picker.hpp"

#include <gtk/gtk.h>

#include "shell/gtk/owned.hpp"

namespace pastelo::gtk {

namespace {

using Done = std::function<void(std::optional<std::string>)>;

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* done = static_cast<Done*>(data);
  std::optional<std::string> uri;
  // Any other response, such as cancel, leaves uri empty, so the callback receives nullopt.
  if (response == GTK_RESPONSE_ACCEPT) {
    if (GCharPtr chosen{gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog))}) uri = chosen.get();
  }
  // The dialog goes first so a second pick started from `done` finds none open.
  g_signal_handlers_disconnect_by_data(dialog, data);
  // Drops the reference that pick_folder got when it created the dialog.
  g_object_unref(dialog);
  (*done)(std::move(uri));
  delete done;
}

}  // namespace

void GtkFolderPicker::pick_folder(const FolderPickerOptions& options, Done done) {
  GtkWindow* parent = nullptr;
  // Without a label or a finder, parent stays null and the dialog has no owner window.
  if (options.parent_window && find_window_) parent = find_window_(*options.parent_window);
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(options.title.c_str(), parent,
                                                             GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Done(std::move(done)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace pastelo::gtk
