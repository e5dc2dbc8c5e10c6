#pragma once
// What a command handler returns: the success envelope as JSON text, or an IpcError.
#include <expected>
#include <string>

#include "ipc/envelope.hpp"

namespace pastelo {

using CommandResult = std::expected<std::string, IpcError>;

}  // namespace pastelo
