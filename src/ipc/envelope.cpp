/*
 * Builds the JSON text that answers a command, and the request ids such answers carry. A failure
 * is first an IpcError, its message taken from the catalogue or given by the caller, and becomes
 * text in a separate step; a success goes straight to text. Both pass through dump, so they share
 * one format.
 */
#include "ipc/envelope.hpp"

#include "error/catalogue.hpp"
#include "support/clock.hpp"

namespace pastelo {

namespace {
std::string dump(const nlohmann::ordered_json& j) {
  // Non-ASCII as is; invalid UTF-8 (never produced by our own texts) replaced rather than thrown.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
}  // namespace

std::string to_json_text(const IpcError& error) {
  // ordered_json writes keys in the order they are first assigned, so these assignments must stay
  // sorted by name.
  nlohmann::ordered_json j;
  j["code"] = error.code;
  if (error.err) j["err"] = *error.err;
  j["message"] = error.message;
  if (error.reason) j["reason"] = *error.reason;
  j["requestId"] = error.request_id;
  return dump(j);
}

std::string success_envelope(const nlohmann::ordered_json& data, std::string_view message,
                             std::string_view request_id) {
  nlohmann::ordered_json j;
  j["code"] = std::string(SUCCESS_CODE);
  // Null data becomes {}, so a command with nothing to return still sends an object.
  j["data"] = data.is_null() ? nlohmann::ordered_json::object() : data;
  j["message"] = std::string(message);
  j["requestId"] = std::string(request_id);
  return dump(j);
}

IpcError build_ipc_error(std::string_view code, std::string_view request_id, std::optional<std::string> err,
                         std::string_view locale) {
  // Four values for five members: reason is declared last and stays absent until a caller sets it.
  return IpcError{std::string(code), std::move(err), std::string(get_error_message(code, locale)),
                  std::string(request_id)};
}

IpcError build_ipc_error_with_message(std::string_view code, std::string_view request_id, std::string_view message,
                                      std::optional<std::string> err) {
  return IpcError{std::string(code), std::move(err), std::string(message), std::string(request_id)};
}

std::optional<std::string> make_request_id(std::string_view prefix) {
  auto millis = clock::unix_millis_now();
  if (!millis) return std::nullopt;
  // Prefix "ping" at 1700000000000 gives "ping-1700000000000"; two calls with one prefix in the
  // same millisecond get the same id.
  return std::string(prefix) + "-" + std::to_string(*millis);
}

}  // namespace pastelo
