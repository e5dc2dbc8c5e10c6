#include "commands/dispatch.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <variant>

#include <nlohmann/json.hpp>

#include "commands/codes.hpp"
#include "commands/config.hpp"
#include "commands/links.hpp"
#include "commands/ping.hpp"
#include "commands/request_id.hpp"
#include "commands/request_reader.hpp"
#include "commands/select_folder.hpp"
#include "commands/settings.hpp"
#include "commands/update.hpp"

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

// Last line of defence: a fault inside a command still answers the call once ("000002")
// instead of ending the process.
template <class Run>
CommandResult guarded(std::string_view prefix, Run&& run) {
  try {
    return run();
  } catch (const std::exception& e) {
    auto id = request_id_for(prefix);
    return std::unexpected(build_ipc_error(INTERNAL_ERROR_CODE, id ? *id : id.error().request_id,
                                           std::string("Internal error: ") + e.what()));
  }
}

template <class Record, class Run>
void read_and_run(std::string_view command, std::string_view prefix, std::string_view args_json, Responder& responder,
                  Run&& run) {
  auto read = read_request<Record>(command, args_json);
  if (auto* refusal = std::get_if<RequestRefusal>(&read)) {
    responder.reject_text(std::move(refusal->text));
    return;
  }
  const Record& request = std::get<Record>(read);
  answer(responder, guarded(prefix, [&] { return run(request); }));
}

void handle_greet(const AppHandlePtr&, std::string_view args_json, Responder& responder) {
  auto name = read_greet_name(args_json);
  if (auto* refusal = std::get_if<RequestRefusal>(&name)) {
    responder.reject_text(std::move(refusal->text));
    return;
  }
  responder.resolve(json_string(greet(std::get<std::string>(name))));
}

enum class Runs { main_thread, async };

struct CommandEntry {
  std::string_view name;
  Runs runs;
  void (*handle)(const AppHandlePtr& app, std::string_view args_json, Responder& responder);
};

// Names are compared byte for byte: "Ping" is not "ping".
constexpr std::array<CommandEntry, 10> COMMANDS{{
    {"ping", Runs::main_thread,
     [](const AppHandlePtr&, std::string_view args, Responder& r) {
       read_and_run<PingRequest>("ping", "ping", args, r, [](const PingRequest& q) { return ping_command(q); });
     }},
    {"greet", Runs::main_thread, handle_greet},
    {"load_config_command", Runs::main_thread,
     [](const AppHandlePtr&, std::string_view args, Responder& r) {
       read_and_run<LoadConfigRequest>("load_config_command", "load-config", args, r,
                                       [](const LoadConfigRequest& q) { return load_config_command(q); });
     }},
    {"save_config_command", Runs::main_thread,
     [](const AppHandlePtr&, std::string_view args, Responder& r) {
       read_and_run<SaveConfigRequest>("save_config_command", "save-config", args, r,
                                       [](const SaveConfigRequest& q) { return save_config_command(q); });
     }},
    {"get_settings", Runs::async,
     [](const AppHandlePtr&, std::string_view args, Responder& r) {
       read_and_run<GetSettingsRequest>("get_settings", "get-settings", args, r,
                                        [](const GetSettingsRequest& q) { return get_settings_command(q); });
     }},
    {"select_folder", Runs::async,
     [](const AppHandlePtr& app, std::string_view args, Responder& r) {
       read_and_run<SelectFolderRequest>("select_folder", "select-folder", args, r,
                                         [&](const SelectFolderRequest&) { return select_folder_command(app); });
     }},
    {"update_save_path", Runs::async,
     [](const AppHandlePtr&, std::string_view args, Responder& r) {
       read_and_run<UpdateSavePathRequest>("update_save_path", "update-save-path", args, r,
                                           [](const UpdateSavePathRequest& q) { return update_save_path_command(q); });
     }},
    {"open_external_link", Runs::async,
     [](const AppHandlePtr& app, std::string_view args, Responder& r) {
       read_and_run<OpenExternalLinkRequest>(
           "open_external_link", "open-external-link", args, r,
           [&](const OpenExternalLinkRequest& q) { return open_external_link_command(app->url_opener(), q); });
     }},
    {"check_update", Runs::async,
     [](const AppHandlePtr& app, std::string_view args, Responder& r) {
       read_and_run<CheckUpdateRequest>("check_update", "check-update", args, r,
                                        [&](const CheckUpdateRequest&) { return check_update_command(app); });
     }},
    {"start_update", Runs::async,
     [](const AppHandlePtr& app, std::string_view args, Responder& r) {
       read_and_run<StartUpdateRequest>("start_update", "start-update", args, r,
                                        [&](const StartUpdateRequest&) { return start_update_command(app); });
     }},
}};

}  // namespace

bool dispatch_command(const AppHandlePtr& app, std::string_view name, std::string_view args_json,
                      const ResponderPtr& responder) {
  const auto entry =
      std::find_if(COMMANDS.begin(), COMMANDS.end(), [&](const CommandEntry& e) { return e.name == name; });
  if (entry == COMMANDS.end()) return false;

  if (entry->runs == Runs::main_thread) {
    entry->handle(app, args_json, *responder);
  } else {
    app->spawn(
        [app, handle = entry->handle, args = std::string(args_json), responder] { handle(app, args, *responder); });
  }
  return true;
}

}  // namespace pastelo
