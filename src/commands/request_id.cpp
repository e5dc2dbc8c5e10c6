/*
 * Turns a request id that may be absent into either the id or a ready error. Taking the id as an
 * argument lets the clock failure be reproduced without changing the clock.
 */
#include "commands/request_id.hpp"

#include "error/codes.hpp"

namespace pastelo {

std::expected<std::string, IpcError> request_id_or_clock_error(std::string_view prefix, std::optional<std::string> id,
                                                               std::string_view locale) {
  if (id) return std::move(*id);
  return std::unexpected(build_ipc_error(code_of(ErrorCode::internal_error), std::string(prefix) + "-0",
                                         std::string(CLOCK_BEFORE_EPOCH_TEXT), locale));
}

std::expected<std::string, IpcError> request_id_for(std::string_view prefix, std::string_view locale) {
  return request_id_or_clock_error(prefix, make_request_id(prefix), locale);
}

}  // namespace pastelo
