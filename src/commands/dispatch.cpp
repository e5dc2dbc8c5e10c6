/*
 * Turns a command name and its JSON arguments into an answer on the responder. The name's position
 * in the catalogue also selects the handler instantiated for that row's types, and the row's run
 * mode decides whether the handler runs at once or inside a spawned task. A handler reads the
 * request, begins the call, runs the body and passes on the envelope or the error.
 */
#include "commands/dispatch.hpp"

#include <algorithm>
#include <exception>
#include <iterator>
#include <variant>

#include <nlohmann/json.hpp>

#include "commands/handlers.hpp"
#include "commands/request_reader.hpp"
#include "error/codes.hpp"

namespace pastelo {
namespace {

// A JSON string of any text; bytes that are not UTF-8 become U+FFFD instead of failing.
std::string json_string(std::string_view text) {
  // The -1 keeps the output on one line and false leaves non-ASCII characters unescaped.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void answer(Responder& responder, CommandResult result) {
  if (result) {
    responder.resolve(std::move(*result));
    return;
  }
  // Building the error's JSON can throw; the exception's text is then sent as a JSON string, so
  // the call is still rejected.
  std::string body;
  try {
    body = to_json_text(result.error());
  } catch (const std::exception& e) {
    body = json_string(e.what());
  }
  responder.reject_json(std::move(body));
}

using Handler = void (*)(const AppHandlePtr& app, const CommandInfo& command, std::string_view args_json,
                         Responder& responder);

// Reads the request, makes the id once, runs the body. A fault inside a body still
// answers the call once ("000002", with the same id) instead of ending the process.
template <class Request, class Data, Reply<Data> (*Body)(const CommandCall&, const Request&)>
void run_command(const AppHandlePtr& app, const CommandInfo& command, std::string_view args_json,
                 Responder& responder) {
  // A malformed request is refused in plain text before an id is made, so this refusal has no
  // envelope.
  auto read = read_request<Request>(command.name, args_json);
  if (auto* refusal = std::get_if<RequestRefusal>(&read)) {
    responder.reject_text(std::move(refusal->text));
    return;
  }
  auto call = CommandCall::begin(app, command.prefix);
  if (!call) return answer(responder, std::unexpected(std::move(call.error())));
  CommandResult result;
  try {
    result = call->finish(Body(*call, std::get<Request>(read)));
  } catch (const std::exception& e) {
    result = call->refuse(ErrorCode::internal_error, std::string("Internal error: ") + e.what());
  }
  answer(responder, std::move(result));
}

// Plain commands answer with a bare JSON string: no id, no envelope.
template <std::string (*Body)(std::string_view)>
void run_plain_command(const AppHandlePtr&, const CommandInfo& command, std::string_view args_json,
                       Responder& responder) {
  auto value = read_string_argument(command.name, command.argument, args_json);
  if (auto* refusal = std::get_if<RequestRefusal>(&value)) {
    responder.reject_text(std::move(refusal->text));
    return;
  }
  responder.resolve(json_string(Body(std::get<std::string>(value))));
}

// COMMAND_CATALOGUE and this table come from the same rows, in the same order.
#define PASTELO_HANDLER(name, prefix, runs, Request, Data, body) run_command<Request, Data, body>,
#define PASTELO_PLAIN_HANDLER(name, runs, argument, body) run_plain_command<body>,
constexpr Handler HANDLERS[] = {PASTELO_COMMANDS(PASTELO_HANDLER, PASTELO_PLAIN_HANDLER)};
#undef PASTELO_HANDLER
#undef PASTELO_PLAIN_HANDLER
// Only the lengths are compared here; equal order rests on both being expanded from the same rows.
static_assert(std::size(HANDLERS) == std::size(COMMAND_CATALOGUE));

}  // namespace

bool dispatch_command(const AppHandlePtr& app, std::string_view name, std::string_view args_json,
                      const ResponderPtr& responder) {
  const auto* found = std::find_if(std::begin(COMMAND_CATALOGUE), std::end(COMMAND_CATALOGUE),
                                   [&](const CommandInfo& c) { return c.name == name; });
  if (found == std::end(COMMAND_CATALOGUE)) return false;

  const CommandInfo& command = *found;
  const Handler handle = HANDLERS[found - std::begin(COMMAND_CATALOGUE)];
  if (command.runs == Runs::main_thread) {
    handle(app, command, args_json, *responder);
    return true;
  }
  // The task may outlive this call, so it owns a copy of the argument text and shares the
  // responder. The command is an element of the catalogue, so a reference to it stays valid.
  auto task = [app, &command, handle, args = std::string(args_json), responder] {
    handle(app, command, args, *responder);
  };
  if (command.runs == Runs::long_task)
    app->spawn_long(std::move(task));
  else
    app->spawn(std::move(task));
  return true;
}

}  // namespace pastelo
