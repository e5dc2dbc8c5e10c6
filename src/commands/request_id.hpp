#pragma once
// The request id a command makes before its work. When the clock is before 1970 there
// is no millisecond count; the call then answers "000002" with the id PREFIX-0.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/envelope.hpp"

namespace pastelo {

inline constexpr std::string_view CLOCK_BEFORE_EPOCH_TEXT = "System clock is before the Unix epoch";

// `locale`: the catalogue's locale word ("zh" or "en") of the error's message.
[[nodiscard]] std::expected<std::string, IpcError> request_id_for(std::string_view prefix,
                                                                  std::string_view locale = "zh");

// The same decision for a given clock reading (none = before 1970).
[[nodiscard]] std::expected<std::string, IpcError> request_id_or_clock_error(std::string_view prefix,
                                                                             std::optional<std::string> id,
                                                                             std::string_view locale = "zh");

}  // namespace pastelo
