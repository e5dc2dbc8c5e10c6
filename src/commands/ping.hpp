#pragma once
// ping ("pong: MESSAGE" with the clock in milliseconds) and greet (a plain greeting, not an
// envelope); both answer on the main thread. Their bodies are declared in commands/handlers.hpp.
#include <cstddef>

namespace pastelo {

inline constexpr std::size_t PING_MESSAGE_MAX_CODE_POINTS = 20;

}  // namespace pastelo
