#pragma once
// The answer of every command but greet: a compact JSON envelope on success, an IpcError
// on failure.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pastelo {

struct IpcError {
  std::string code;
  std::optional<std::string> err;
  std::string message;
  std::string request_id;
  // The case's word where the page must tell it apart (texts/user_texts.hpp); the message
  // is for reading only.
  std::optional<std::string> reason;
  friend bool operator==(const IpcError&, const IpcError&) = default;
};

// {"code":..,"err":..,"message":..,"reason":..,"requestId":..} (sorted by name) with "err"
// and "reason" left out when absent.
std::string to_json_text(const IpcError& error);

// {"code":"000001","data":DATA,"message":..,"requestId":..}; data is an object.
std::string success_envelope(const nlohmann::ordered_json& data, std::string_view message, std::string_view request_id);

// The code's catalogue message in `locale` ("zh", or "en" for English; see get_error_message).
IpcError build_ipc_error(std::string_view code, std::string_view request_id,
                         std::optional<std::string> err = std::nullopt, std::string_view locale = "zh");
IpcError build_ipc_error_with_message(std::string_view code, std::string_view request_id, std::string_view message,
                                      std::optional<std::string> err = std::nullopt);

// PREFIX-<unix millis>. When the clock is before 1970 there is no id: callers answer
// "000002" (commands/request_id.hpp).
std::optional<std::string> make_request_id(std::string_view prefix);

}  // namespace pastelo
