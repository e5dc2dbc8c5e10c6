#pragma once
// The body of every command, declared from its row in PASTELO_COMMANDS
// (commands/catalogue.hpp). Each body's definition includes this header, so a body whose
// types differ from its row does not compile.
#include <string>
#include <string_view>

#include "commands/call.hpp"
#include "commands/catalogue.hpp"
#include "ipc/records.hpp"

namespace pastelo {

#define PASTELO_DECLARE_BODY(name, prefix, runs, Request, Data, body) \
  [[nodiscard]] Reply<Data> body(const CommandCall& call, const Request& request);
#define PASTELO_DECLARE_PLAIN_BODY(name, runs, argument, body) std::string body(std::string_view argument_value);
PASTELO_COMMANDS(PASTELO_DECLARE_BODY, PASTELO_DECLARE_PLAIN_BODY)
#undef PASTELO_DECLARE_BODY
#undef PASTELO_DECLARE_PLAIN_BODY

}  // namespace pastelo
