#pragma once
// Strict reading of a command's arguments. The arguments arrive as one JSON object of
// named arguments; a missing argument, a missing required field, a value of the wrong
// JSON type or unreadable JSON is refused with a plain text that names the argument,
// the command and the problem. Unknown keys are ignored.
//
// This header and its .cpp avoid <expected>: the fuzz target compiles them with clang 14,
// which cannot use libstdc++ 12's std::expected.
#include <string>
#include <string_view>
#include <variant>

#include "commands/requests.hpp"

namespace pastelo {

struct RequestRefusal {
  std::string text;  // "invalid args `ARG` for command `CMD`: PROBLEM", valid UTF-8
};

template <class Record>
using RequestRead = std::variant<Record, RequestRefusal>;

// Reads the argument `request` of `command` into Record. Defined for every record of
// commands/requests.hpp.
template <class Record>
RequestRead<Record> read_request(std::string_view command, std::string_view args_json);

// greet's argument `name`, a string.
RequestRead<std::string> read_greet_name(std::string_view args_json);

}  // namespace pastelo
