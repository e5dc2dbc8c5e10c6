// select_folder runs on the worker pool: it opens the folder picker on the main thread and
// waits on its worker for the one answer; a cancel (or a picker that goes away without
// answering) gives an empty path.
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "commands/file_uri.hpp"
#include "commands/handlers.hpp"
#include "error/codes.hpp"
#include "support/text.hpp"
#include "texts/user_texts.hpp"

namespace pastelo {
namespace {

// Holds one answer. When the last holder goes away without an answer (the picker dropped
// its callback), the answer is "cancelled", so the waiting worker never hangs on it.
class OneAnswer {
 public:
  std::future<std::optional<std::string>> receiver() { return promise_.get_future(); }
  void send(std::optional<std::string> uri) {
    std::call_once(sent_, [&] { promise_.set_value(std::move(uri)); });
  }
  ~OneAnswer() { send(std::nullopt); }

 private:
  std::promise<std::optional<std::string>> promise_;
  std::once_flag sent_;
};

}  // namespace

Reply<SelectFolderData> select_folder_command(const CommandCall& call, const SelectFolderRequest&) {
  const AppHandlePtr& app = call.app();
  auto channel = std::make_shared<OneAnswer>();
  auto answer = channel->receiver();
  app->run_on_main([app, channel, title = render(FOLDER_PICKER_TITLE_TEXT, call.language())]() mutable {
    FolderPickerOptions options;
    options.title = title;
    if (app->has_window(MAIN_WINDOW)) options.parent_window = std::string(MAIN_WINDOW);
    auto holder = std::move(channel);
    app->folder_picker().pick_folder(options,
                                     [holder](std::optional<std::string> uri) { holder->send(std::move(uri)); });
  });
  channel.reset();  // from here only the picker's side holds the channel

  const std::optional<std::string> uri = answer.get();
  if (!uri) return call.succeed(SelectFolderData{}, FOLDER_SELECTED_TEXT);

  auto path = file_uri_to_path(*uri);
  if (!path) return call.refuse(ErrorCode::internal_error, path.error().text);
  return call.succeed(SelectFolderData{text::to_valid_utf8(*path)}, FOLDER_SELECTED_TEXT);
}

}  // namespace pastelo
