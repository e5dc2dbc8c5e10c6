/*
 * Answers two small commands: one echoes a bounded message together with the clock, the other
 * builds a greeting.
 */
#include "commands/ping.hpp"

#include "commands/handlers.hpp"
#include "commands/request_id.hpp"
#include "error/codes.hpp"
#include "support/clock.hpp"
#include "support/text.hpp"

namespace pastelo {

Reply<PingData> ping_command(const CommandCall& call, const PingRequest& request) {
  const std::string message = request.message.value_or("ping");
  // Counted in code points, not bytes: 20 characters of three bytes each pass, while 21 ASCII
  // letters are refused. An absent message counts as "ping"; an empty one stays empty.
  const std::size_t length = text::count_code_points(message);
  if (length > PING_MESSAGE_MAX_CODE_POINTS) {
    return call.refuse(ErrorCode::invalid_parameter, "ping.message length " + std::to_string(length) + " exceeds max " +
                                                         std::to_string(PING_MESSAGE_MAX_CODE_POINTS));
  }

  // A second reading: the timestamp may be a little later than the id.
  auto now = clock::unix_millis_now();
  if (!now) return call.refuse(ErrorCode::internal_error, std::string(CLOCK_BEFORE_EPOCH_TEXT));
  return call.succeed_untranslated(PingData{*now}, "pong: " + message);
}

// The name goes in unchanged, so an empty one gives "Hello, !".
std::string greet(std::string_view name) {
  std::string out = "Hello, ";
  out.append(name).append("! You've been greeted from C++!");
  return out;
}

}  // namespace pastelo
