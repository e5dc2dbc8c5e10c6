#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "commands/call.hpp"
#include "commands/requests.hpp"

namespace pastelo {

inline constexpr std::size_t PING_MESSAGE_MAX_CODE_POINTS = 20;

// Main thread. "pong: MESSAGE" with the clock in milliseconds.
[[nodiscard]] CommandResult ping_command(const CommandCall& call, const PingRequest& request);

// Main thread. The plain greeting (greet answers it as a JSON string, not an envelope).
std::string greet(std::string_view name);

}  // namespace pastelo
