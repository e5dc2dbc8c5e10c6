/*
 * Parses a command's argument object and takes typed values out of it, or produces one refusal
 * text. Both entry points first locate their argument through the same helper; the request variant
 * then lets a callback read single fields, and the string variant copies the value out. Field
 * readers report only the problem, and the entry points wrap it with the argument and command
 * names. Pointers into the parsed tree are used only while the local that owns it is alive.
 */
#include "commands/request_reader.hpp"

#include <nlohmann/json.hpp>

#include "support/text.hpp"

namespace pastelo {
namespace {

using Json = nlohmann::json;

// Refusals for one argument of one command.
class Refuser {
 public:
  // Keeps views, not copies, so both names must outlive this object.
  Refuser(std::string_view command, std::string_view argument) : command_(command), argument_(argument) {}

  RequestRefusal operator()(std::string_view problem) const {
    std::string out = "invalid args `";
    out.append(argument_).append("` for command `").append(command_).append("`: ").append(problem);
    // Command names and parser messages may carry bytes of the input.
    return {text::to_valid_utf8(out)};
  }

 private:
  std::string_view command_;
  std::string_view argument_;
};

// A number given for locale reads: invalid type for field `locale`: expected a string, found
// number.
std::string wrong_type(std::string_view field, std::string_view expected, const Json& found) {
  std::string out = "invalid type for field `";
  out.append(field).append("`: expected ").append(expected).append(", found ").append(found.type_name());
  return out;
}

// Parses the arguments object and finds one argument in it. On success `args` holds the
// parsed object and the returned pointer points into it.
std::variant<const Json*, RequestRefusal> find_argument(const Refuser& refuse, std::string_view args_json,
                                                        std::string_view argument, Json& args) {
  try {
    // Parsing must use up the whole text, so anything but whitespace after the object is an error
    // too.
    args = Json::parse(args_json.begin(), args_json.end());
  } catch (const Json::exception& e) {
    return refuse(std::string("the arguments are not valid JSON: ") + e.what());
  }
  if (!args.is_object()) return refuse(std::string("the arguments are not a JSON object but ") + args.type_name());
  auto it = args.find(std::string(argument));
  if (it == args.end()) return refuse("the argument is missing");
  // Valid only while the caller keeps args alive and unchanged.
  return &*it;
}

}  // namespace

// Values are never copied out of the parsed tree except the strings and booleans read,
// so a deeply nested value costs no recursion.
const Json* RequestFields::find(std::string_view key) const {
  auto it = object_.find(std::string(key));
  return it == object_.end() ? nullptr : &*it;
}

// A missing or null value leaves out untouched, which is none in a fresh record. An empty string
// is a value and is stored, so it differs from an absent field.
std::optional<std::string> RequestFields::read(std::string_view key, std::optional<std::string>& out) const {
  const Json* v = find(key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_string()) return wrong_type(key, "a string", *v);
  out = v->get_ref<const Json::string_t&>();
  return std::nullopt;
}

std::optional<std::string> RequestFields::read(std::string_view key, std::optional<bool>& out) const {
  const Json* v = find(key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_boolean()) return wrong_type(key, "a boolean", *v);
  out = v->get<bool>();
  return std::nullopt;
}

// A required field has no null case: null is refused as the wrong type, while an empty string is
// accepted and left to the command to judge.
std::optional<std::string> RequestFields::read(std::string_view key, std::string& out) const {
  const Json* v = find(key);
  if (v == nullptr) return "missing field `" + std::string(key) + "`";
  if (!v->is_string()) return wrong_type(key, "a string", *v);
  out = v->get_ref<const Json::string_t&>();
  return std::nullopt;
}

std::optional<RequestRefusal> read_request_object(
    std::string_view command, std::string_view args_json,
    const std::function<std::optional<std::string>(const RequestFields&)>& read) {
  const Refuser refuse(command, "request");
  // Declared out here because the pointer found below, and the RequestFields made from it, refer
  // into this tree until the reading ends.
  Json args;
  auto found = find_argument(refuse, args_json, "request", args);
  if (auto* refusal = std::get_if<RequestRefusal>(&found)) return std::move(*refusal);
  const Json& request = *std::get<const Json*>(found);
  if (!request.is_object()) return refuse(std::string("expected an object, found ") + request.type_name());
  if (auto problem = read(RequestFields(request))) return refuse(*problem);
  return std::nullopt;
}

// Here the argument is the value itself, not an object of fields, so null or an object is refused.
RequestRead<std::string> read_string_argument(std::string_view command, std::string_view argument,
                                              std::string_view args_json) {
  const Refuser refuse(command, argument);
  Json args;
  auto found = find_argument(refuse, args_json, argument, args);
  if (auto* refusal = std::get_if<RequestRefusal>(&found)) return std::move(*refusal);
  const Json& value = *std::get<const Json*>(found);
  if (!value.is_string()) return refuse(std::string("expected a string, found ") + value.type_name());
  return value.get<std::string>();
}

}  // namespace pastelo
