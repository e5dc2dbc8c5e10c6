#include "commands/call.hpp"

#include "commands/request_id.hpp"

namespace pastelo {

std::expected<CommandCall, IpcError> CommandCall::begin(AppHandlePtr app, std::string_view prefix) {
  auto id = request_id_for(prefix);
  if (!id) return std::unexpected(std::move(id.error()));
  return CommandCall(std::move(app), std::move(*id));
}

CommandResult CommandCall::succeed(const RecordJson& data, std::string_view message) const {
  return success_envelope(data, message, request_id_);
}

std::unexpected<IpcError> CommandCall::refuse(std::string_view code, std::optional<std::string> err) const {
  return std::unexpected(build_ipc_error(code, request_id_, std::move(err)));
}

std::unexpected<IpcError> CommandCall::refuse_saying(std::string_view code, std::string_view message,
                                                     std::optional<std::string> err) const {
  return std::unexpected(build_ipc_error_with_message(code, request_id_, message, std::move(err)));
}

}  // namespace pastelo
