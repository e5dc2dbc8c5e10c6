#pragma once
// What travels over the web view's message channel between the page's bridge script and
// the shell. Platform-free so it can be tested without a display.
//
// Page -> shell (one string each):  "i" NAME "\n" ARGS_JSON   invoke a command
//                                   "l" EVENT                 listen to an event
//                                   "u" ID                    end one subscription
// Shell -> page (the reply string): "r" JSON  resolve with the parsed value
//                                   "j" JSON  reject with the parsed value (an error body)
//                                   "t" TEXT  reject with the plain string
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "support/result.hpp"

namespace pastelo::bridge {

inline constexpr std::size_t MAX_MESSAGE_BYTES = 16 * 1024 * 1024;
// The page's arguments are a few levels deep; deeper ones are refused before parsing.
inline constexpr std::size_t MAX_ARGUMENT_DEPTH = 64;

struct Invoke {
  std::string command;
  std::string args_json;  // a JSON object
};
struct Listen {
  std::string event;
};
struct Unlisten {
  std::uint64_t id = 0;
};
using Message = std::variant<Invoke, Listen, Unlisten>;

// The error text is the bridge's refusal, sent to the page as a plain string.
[[nodiscard]] Result<Message> parse_message(std::string_view text);

std::string resolve_reply(std::string_view json);
std::string reject_json_reply(std::string_view json);
std::string reject_text_reply(std::string_view text);

std::string unknown_command_text(std::string_view command);

// Script that hands one event payload (JSON text) to subscription `id` in the page.
[[nodiscard]] Result<std::string> event_delivery_script(std::uint64_t id, std::string_view payload_json);

}  // namespace pastelo::bridge
