#pragma once
// Every command the page can send, declared once: its request record (what its `request`
// argument holds) and its row in PASTELO_COMMANDS. Dispatch, the request reader, the body
// declarations (commands/handlers.hpp), the fuzz target, the tests' command lists and the
// page's generated types (ui/src/api/wire.ts) all follow from here.
//
// No <expected> here: the fuzz target compiles this with clang 14.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "ipc/fields.hpp"

namespace pastelo {

// Request records. Optional fields read as none when missing or null; unknown keys are
// ignored.

struct PingRequest {
  std::optional<std::string> message;
  static constexpr auto fields() { return std::tuple{field("message", &PingRequest::message)}; }
};

struct LoadConfigRequest : NoFields {};
struct GetSettingsRequest : NoFields {};
struct CheckUpdateRequest : NoFields {};
struct StartUpdateRequest : NoFields {};
struct SelectFolderRequest : NoFields {};

struct SaveConfigRequest {
  std::optional<bool> clear_post_update_changelog;
  std::optional<std::string> dismissed_version;
  std::optional<std::string> locale;
  std::optional<std::string> save_path;
  static constexpr auto fields() {
    return std::tuple{field("clear_post_update_changelog", &SaveConfigRequest::clear_post_update_changelog),
                      field("dismissed_version", &SaveConfigRequest::dismissed_version),
                      field("locale", &SaveConfigRequest::locale), field("save_path", &SaveConfigRequest::save_path)};
  }
};

struct UpdateSavePathRequest {
  std::string save_path;
  static constexpr auto fields() { return std::tuple{field("save_path", &UpdateSavePathRequest::save_path)}; }
};

struct OpenExternalLinkRequest {
  std::string url;
  static constexpr auto fields() { return std::tuple{field("url", &OpenExternalLinkRequest::url)}; }
};

// Where a command's work runs.
enum class Runs {
  main_thread,  // within the call, on the main thread
  worker,       // on the worker pool that answers the page
  long_task,    // may wait on the network or an external program: on a thread of its own
};

// The command table, in the order the tests and the fuzz target number the commands. A
// name is compared byte for byte ("Ping" is not "ping").
//
//   COMMAND(name, request-id prefix, thread, request record, data record, body)
//     answers the envelope around the data record; the body is
//     Reply<Data> body(const CommandCall&, const Request&) (commands/call.hpp).
//   PLAIN_COMMAND(name, thread, argument, body)
//     reads the string argument ARGUMENT and answers a plain JSON string, no envelope and no
//     request id; the body is std::string body(std::string_view).
//
// clang-format off
#define PASTELO_COMMANDS(COMMAND, PLAIN_COMMAND)                                                                         \
  COMMAND("ping", "ping", main_thread, PingRequest, PingData, ping_command)                                               \
  PLAIN_COMMAND("greet", main_thread, "name", greet)                                                                     \
  COMMAND("load_config_command", "load-config", main_thread, LoadConfigRequest, ConfigData, load_config_command)         \
  COMMAND("save_config_command", "save-config", main_thread, SaveConfigRequest, ConfigData, save_config_command)         \
  COMMAND("get_settings", "get-settings", worker, GetSettingsRequest, SettingsData, get_settings_command)                 \
  COMMAND("select_folder", "select-folder", worker, SelectFolderRequest, SelectFolderData, select_folder_command)        \
  COMMAND("update_save_path", "update-save-path", worker, UpdateSavePathRequest, UpdateSavePathData,                     \
          update_save_path_command)                                                                                      \
  COMMAND("open_external_link", "open-external-link", worker, OpenExternalLinkRequest, OpenExternalLinkData,             \
          open_external_link_command)                                                                                    \
  COMMAND("check_update", "check-update", long_task, CheckUpdateRequest, CheckUpdateData, check_update_command)          \
  COMMAND("start_update", "start-update", long_task, StartUpdateRequest, StartUpdateData, start_update_command)
// clang-format on

// What the table says about a command, without its types.
struct CommandInfo {
  std::string_view name;
  std::string_view prefix;  // of the request id; empty for a plain command
  Runs runs;
  std::string_view argument;  // "request", or a plain command's argument
  bool plain;
};

#define PASTELO_COMMAND_INFO(name, prefix, runs, Request, Data, body) \
  CommandInfo{name, prefix, Runs::runs, "request", false},
#define PASTELO_PLAIN_COMMAND_INFO(name, runs, argument, body) CommandInfo{name, "", Runs::runs, argument, true},
inline constexpr CommandInfo COMMAND_CATALOGUE[] = {PASTELO_COMMANDS(PASTELO_COMMAND_INFO, PASTELO_PLAIN_COMMAND_INFO)};
#undef PASTELO_COMMAND_INFO
#undef PASTELO_PLAIN_COMMAND_INFO

}  // namespace pastelo
