#include "commands/select_folder.hpp"

#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "commands/codes.hpp"
#include "commands/file_uri.hpp"
#include "commands/request_id.hpp"
#include "ipc/records.hpp"
#include "support/text.hpp"

namespace pastelo {
namespace {

constexpr std::string_view SELECTED_MESSAGE = "已选择保存位置";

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

CommandResult select_folder_command(const AppHandlePtr& app) {
  auto id = request_id_for("select-folder");
  if (!id) return std::unexpected(id.error());

  auto channel = std::make_shared<OneAnswer>();
  auto answer = channel->receiver();
  app->run_on_main([app, channel]() mutable {
    FolderPickerOptions options;
    options.title = std::string(FOLDER_PICKER_TITLE);
    if (app->has_window(MAIN_WINDOW)) options.parent_window = std::string(MAIN_WINDOW);
    auto holder = std::move(channel);
    app->folder_picker().pick_folder(options,
                                     [holder](std::optional<std::string> uri) { holder->send(std::move(uri)); });
  });
  channel.reset();  // from here only the picker's side holds the channel

  const std::optional<std::string> uri = answer.get();
  if (!uri) return success_envelope(to_json(SelectFolderData{}), SELECTED_MESSAGE, *id);

  auto path = file_uri_to_path(*uri);
  if (!path) return std::unexpected(build_ipc_error(INTERNAL_ERROR_CODE, *id, path.error()));
  return success_envelope(to_json(SelectFolderData{text::to_valid_utf8(*path)}), SELECTED_MESSAGE, *id);
}

}  // namespace pastelo
