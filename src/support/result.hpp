#pragma once
// Errors are values: an operation returns its result or the error text that ends up in a
// log line or in the "err" of an envelope.
#include <expected>
#include <string>

namespace pastelo {

template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace pastelo
