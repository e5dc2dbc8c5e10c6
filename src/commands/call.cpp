#include "commands/call.hpp"

#include "commands/request_id.hpp"

namespace pastelo {

std::expected<CommandCall, IpcError> CommandCall::begin(AppHandlePtr app, std::string_view prefix) {
  auto id = request_id_for(prefix);
  if (!id) return std::unexpected(std::move(id.error()));
  return CommandCall(std::move(app), std::move(*id));
}

std::unexpected<IpcError> CommandCall::refuse(SentCode code, std::optional<std::string> err) const {
  return std::unexpected(build_ipc_error(code.code(), request_id_, std::move(err)));
}

std::unexpected<IpcError> CommandCall::refuse_saying(SentCode code, std::string_view message,
                                                     std::optional<std::string> err) const {
  return std::unexpected(build_ipc_error_with_message(code.code(), request_id_, message, std::move(err)));
}

}  // namespace pastelo
