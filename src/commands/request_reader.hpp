#pragma once
// Strict reading of a command's arguments. The arguments arrive as one JSON object of
// named arguments; a missing argument, a missing required field, a value of the wrong
// JSON type or unreadable JSON is refused with a plain text that names the argument,
// the command and the problem. Unknown keys are ignored.
//
// This header and its .cpp avoid <expected>: the fuzz target compiles them with clang 14,
// which cannot use libstdc++ 12's std::expected.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "commands/catalogue.hpp"

namespace pastelo {

struct RequestRefusal {
  std::string text;  // "invalid args `ARG` for command `CMD`: PROBLEM", valid UTF-8
};

template <class Record>
using RequestRead = std::variant<Record, RequestRefusal>;

// The `request` object of one call, read one field at a time. Each read answers the
// problem with the field, or none when it was read (or, optional, absent).
class RequestFields {
 public:
  explicit RequestFields(const nlohmann::json& object) : object_(object) {}

  std::optional<std::string> read(std::string_view key, std::string& out) const;
  std::optional<std::string> read(std::string_view key, std::optional<std::string>& out) const;
  std::optional<std::string> read(std::string_view key, std::optional<bool>& out) const;

 private:
  const nlohmann::json* find(std::string_view key) const;
  const nlohmann::json& object_;
};

// Finds the argument `request` of `command` and, when it is an object, hands it to `read`,
// which answers the first problem. The refusal, or none when the request was read.
std::optional<RequestRefusal> read_request_object(
    std::string_view command, std::string_view args_json,
    const std::function<std::optional<std::string>(const RequestFields&)>& read);

// Reads the argument `request` of `command` into Record, field by field in the order of
// its field list.
template <FieldRecord Record>
RequestRead<Record> read_request(std::string_view command, std::string_view args_json) {
  Record record{};
  auto refusal = read_request_object(command, args_json, [&record](const RequestFields& fields) {
    std::optional<std::string> problem;
    visit_fields_until(record, [&](std::string_view key, auto& member) {
      problem = fields.read(key, member);
      return problem.has_value();
    });
    return problem;
  });
  if (refusal) return std::move(*refusal);
  return record;
}

// A plain command's argument `argument`, a string.
RequestRead<std::string> read_string_argument(std::string_view command, std::string_view argument,
                                              std::string_view args_json);

}  // namespace pastelo
