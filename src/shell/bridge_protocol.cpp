/*
 * Both directions of the text protocol between the page and the back end. parse_message reads the
 * first byte as the message kind and checks the rest before it returns an Invoke, Listen or
 * Unlisten; the reply functions put a one-letter kind before the answer, and event_delivery_script
 * wraps an event as a call into the page. Refusals that quote page text pass it through shown
 * first.
 */
#include "shell/bridge_protocol.hpp"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "support/json_depth.hpp"
#include "support/text.hpp"

namespace pastelo::bridge {

namespace {

// Keeps refusal texts short, printable and valid UTF-8 whatever the page sent: a text cut
// inside a character could not reach the page at all.
std::string shown(std::string_view text) {
  constexpr std::size_t kMax = 100;
  // Four bytes beyond the limit keep a character that crosses byte 100 whole, so the repair does
  // not mistake it for a broken one. The loop below then steps back to its start: a three-byte
  // character at bytes 99 to 101 moves the cut from 100 to 99.
  std::string valid = text::to_valid_utf8(text.substr(0, kMax + 4));
  std::size_t cut = std::min(valid.size(), kMax);
  while (cut > 0 && cut < valid.size() && (static_cast<unsigned char>(valid[cut]) & 0xC0) == 0x80) --cut;
  // The second test counts what substr dropped, which valid can no longer show.
  const bool shortened = cut < valid.size() || text.size() > kMax + 4;
  valid.resize(cut);
  for (char& c : valid)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  if (shortened) valid += "...";
  return valid;
}

// accept alone would also pass [] or 1, hence the look at the first character; it also refuses
// anything after the closing brace.
bool is_json_object(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '{') return false;
  return nlohmann::json::accept(text);
}

}  // namespace

Result<Message> parse_message(std::string_view text) {
  if (text.size() > MAX_MESSAGE_BYTES) return fail("Bridge message too large");
  if (text.empty()) return fail("Invalid bridge message");
  const char kind = text.front();
  text.remove_prefix(1);
  switch (kind) {
    case 'i': {
      const auto newline = text.find('\n');
      if (newline == std::string_view::npos) return fail("Invalid bridge message: no arguments");
      // Only the first newline separates: "iping\n{}" gives command "ping" and arguments "{}", and
      // later newlines stay in the arguments.
      Invoke invoke{std::string(text.substr(0, newline)), std::string(text.substr(newline + 1))};
      if (invoke.command.empty()) return fail("Invalid bridge message: empty command name");
      // Comes before is_json_object so that text nested too deeply never reaches the JSON parser.
      if (!json_nesting_within(invoke.args_json, MAX_ARGUMENT_DEPTH))
        return fail("invalid args for command " + shown(invoke.command) + ": nested deeper than " +
                    std::to_string(MAX_ARGUMENT_DEPTH) + " levels");
      if (!is_json_object(invoke.args_json))
        return fail("invalid args for command " + shown(invoke.command) + ": the arguments must be a JSON object");
      return invoke;
    }
    case 'l':
      if (text.empty()) return fail("Invalid bridge message: empty event name");
      return Listen{std::string(text)};
    case 'u': {
      Unlisten unlisten;
      // The number must fill the whole text: "u12" gives 12, while "u12x" stops early and an id
      // too large for the type sets ec, so both are refused.
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), unlisten.id);
      if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return fail("Invalid bridge message: bad listener id");
      return unlisten;
    }
    default: return fail("Invalid bridge message");
  }
}

// The first letter tells the page how to settle the call: r resolves with JSON, j rejects with
// JSON, t rejects with plain text. The JSON is passed on as given, so {} becomes r{}.
std::string resolve_reply(std::string_view json) { return "r" + std::string(json); }
std::string reject_json_reply(std::string_view json) { return "j" + std::string(json); }
std::string reject_text_reply(std::string_view text) { return "t" + std::string(text); }

std::string unknown_command_text(std::string_view command) { return "command " + shown(command) + " not found"; }

Result<std::string> event_delivery_script(std::uint64_t id, std::string_view payload_json) {
  // Checked here so that a bad payload fails at the sender instead of when the page parses it.
  if (!nlohmann::json::accept(payload_json)) return fail("event payload is not valid JSON");
  // The payload travels as a string literal and is parsed in the page: no script is built from it.
  const std::string literal =
      nlohmann::json(std::string(payload_json)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Id 7 with payload {"a":1} gives window.__pasteloBridgeEmit(7,"{\"a\":1}").
  return "window.__pasteloBridgeEmit(" + std::to_string(id) + "," + literal + ")";
}

}  // namespace pastelo::bridge
