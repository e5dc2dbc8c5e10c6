#include "commands/dispatch.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <variant>

#include <nlohmann/json.hpp>

#include "commands/config.hpp"
#include "commands/links.hpp"
#include "commands/ping.hpp"
#include "commands/request_reader.hpp"
#include "commands/select_folder.hpp"
#include "commands/settings.hpp"
#include "commands/update.hpp"
#include "error/codes.hpp"

namespace pastelo {
namespace {

// A JSON string of any text; bytes that are not UTF-8 become U+FFFD instead of failing.
std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void answer(Responder& responder, CommandResult result) {
  if (result) {
    responder.resolve(std::move(*result));
    return;
  }
  std::string body;
  try {
    body = to_json_text(result.error());
  } catch (const std::exception& e) {
    body = json_string(e.what());
  }
  responder.reject_json(std::move(body));
}

struct CommandEntry;
using Handler = void (*)(const AppHandlePtr& app, const CommandEntry& entry, std::string_view args_json,
                         Responder& responder);

// main_thread: answered within the call; worker: on the pool that answers the page;
// long_task: may wait on the network, so on a thread of its own.
enum class Runs { main_thread, worker, long_task };

struct CommandEntry {
  std::string_view name;    // compared byte for byte: "Ping" is not "ping"
  std::string_view prefix;  // of the request id
  Runs runs;
  Handler handle;
};

// Reads the request, makes the id once, runs the body. A fault inside a body still
// answers the call once ("000002", with the same id) instead of ending the process.
template <class Request, CommandResult (*Body)(const CommandCall&, const Request&)>
void run_command(const AppHandlePtr& app, const CommandEntry& entry, std::string_view args_json, Responder& responder) {
  auto read = read_request<Request>(entry.name, args_json);
  if (auto* refusal = std::get_if<RequestRefusal>(&read)) {
    responder.reject_text(std::move(refusal->text));
    return;
  }
  auto call = CommandCall::begin(app, entry.prefix);
  if (!call) return answer(responder, std::unexpected(std::move(call.error())));
  CommandResult result;
  try {
    result = Body(*call, std::get<Request>(read));
  } catch (const std::exception& e) {
    result = call->refuse(INTERNAL_ERROR_CODE, std::string("Internal error: ") + e.what());
  }
  answer(responder, std::move(result));
}

void run_greet(const AppHandlePtr&, const CommandEntry&, std::string_view args_json, Responder& responder) {
  auto name = read_greet_name(args_json);
  if (auto* refusal = std::get_if<RequestRefusal>(&name)) {
    responder.reject_text(std::move(refusal->text));
    return;
  }
  responder.resolve(json_string(greet(std::get<std::string>(name))));
}

constexpr std::array COMMANDS{
    CommandEntry{"ping", "ping", Runs::main_thread, run_command<PingRequest, ping_command>},
    CommandEntry{"greet", "", Runs::main_thread, run_greet},
    CommandEntry{"load_config_command", "load-config", Runs::main_thread,
                 run_command<LoadConfigRequest, load_config_command>},
    CommandEntry{"save_config_command", "save-config", Runs::main_thread,
                 run_command<SaveConfigRequest, save_config_command>},
    CommandEntry{"get_settings", "get-settings", Runs::worker, run_command<GetSettingsRequest, get_settings_command>},
    CommandEntry{"select_folder", "select-folder", Runs::worker,
                 run_command<SelectFolderRequest, select_folder_command>},
    CommandEntry{"update_save_path", "update-save-path", Runs::worker,
                 run_command<UpdateSavePathRequest, update_save_path_command>},
    CommandEntry{"open_external_link", "open-external-link", Runs::worker,
                 run_command<OpenExternalLinkRequest, open_external_link_command>},
    CommandEntry{"check_update", "check-update", Runs::long_task,
                 run_command<CheckUpdateRequest, check_update_command>},
    CommandEntry{"start_update", "start-update", Runs::long_task,
                 run_command<StartUpdateRequest, start_update_command>},
};

}  // namespace

bool dispatch_command(const AppHandlePtr& app, std::string_view name, std::string_view args_json,
                      const ResponderPtr& responder) {
  const auto entry =
      std::find_if(COMMANDS.begin(), COMMANDS.end(), [&](const CommandEntry& e) { return e.name == name; });
  if (entry == COMMANDS.end()) return false;

  const CommandEntry& command = *entry;
  if (command.runs == Runs::main_thread) {
    command.handle(app, command, args_json, *responder);
    return true;
  }
  auto task = [app, &command, args = std::string(args_json), responder] {
    command.handle(app, command, args, *responder);
  };
  if (command.runs == Runs::long_task)
    app->spawn_long(std::move(task));
  else
    app->spawn(std::move(task));
  return true;
}

}  // namespace pastelo
