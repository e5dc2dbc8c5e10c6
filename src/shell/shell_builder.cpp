/*
 * Collects services and callbacks in one ShellConfig through chained setters, then hands a
 * completed copy to the platform backend. Setters only store their value, so their order is free
 * and a repeated call replaces what the earlier one stored. Nothing is started before run.
 */
#include "shell/shell_builder.hpp"

#include "shell/process_url_opener.hpp"

namespace pastelo {

namespace {

// Services that were not registered answer with an error instead of crashing.
class MissingFolderPicker final : public FolderPicker {
 public:
  // Calls `done` before returning, with nullopt for the folder, so a caller that waits for the
  // callback still gets its answer.
  void pick_folder(const FolderPickerOptions&, std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
};
class MissingUrlOpener final : public UrlOpener {
 public:
  Status open(std::string_view) override { return fail("no URL opener registered"); }
};

}  // namespace

ShellBuilder& ShellBuilder::native_dialogs() { return folder_picker(ShellBackend::native_folder_picker()); }
ShellBuilder& ShellBuilder::folder_picker(std::shared_ptr<FolderPicker> picker) {
  config_.folder_picker = std::move(picker);
  return *this;
}
ShellBuilder& ShellBuilder::system_url_opener() { return url_opener(std::make_shared<ProcessUrlOpener>()); }
ShellBuilder& ShellBuilder::url_opener(std::shared_ptr<UrlOpener> opener) {
  config_.url_opener = std::move(opener);
  return *this;
}
ShellBuilder& ShellBuilder::setup(SetupFn setup) {
  config_.setup = std::move(setup);
  return *this;
}
ShellBuilder& ShellBuilder::command_handler(CommandHandler handler) {
  config_.command_handler = std::move(handler);
  return *this;
}
ShellBuilder& ShellBuilder::update_settings(UpdateSettings settings) {
  config_.update_settings = std::move(settings);
  return *this;
}
ShellBuilder& ShellBuilder::on_view_created(ViewObserver observer) {
  config_.view_observer = std::move(observer);
  return *this;
}

ShellBuilder& ShellBuilder::while_page_loads(std::function<void()> step) {
  config_.while_page_loads = std::move(step);
  return *this;
}

// The flag is stored inverted: true here means quit_abandons_tasks = false. Without this call the
// config's default applies and quit does not wait.
ShellBuilder& ShellBuilder::wait_for_tasks_on_quit(bool wait) {
  config_.quit_abandons_tasks = !wait;
  return *this;
}

int ShellBuilder::run(AppContext context, int argc, char** argv) {
  // The fallbacks go into a copy, so config_ keeps exactly what was registered. Only the two
  // services get one; a callback that was not set reaches the backend as an empty std::function.
  ShellConfig config = config_;
  if (!config.folder_picker) config.folder_picker = std::make_shared<MissingFolderPicker>();
  if (!config.url_opener) config.url_opener = std::make_shared<MissingUrlOpener>();
  return ShellBackend::run(std::move(config), std::move(context), argc, argv);
}

}  // namespace pastelo
