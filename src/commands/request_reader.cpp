#include "commands/request_reader.hpp"

#include <optional>

#include <nlohmann/json.hpp>

#include "support/text.hpp"

namespace pastelo {
namespace {

using Json = nlohmann::json;

// Refusals for one argument of one command.
class Refuser {
 public:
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

std::string wrong_type(std::string_view field, std::string_view expected, const Json& found) {
  std::string out = "invalid type for field `";
  out.append(field).append("`: expected ").append(expected).append(", found ").append(found.type_name());
  return out;
}

// Values are never copied out of the parsed tree except the strings and booleans read,
// so a deeply nested value costs no recursion.
class FieldReader {
 public:
  explicit FieldReader(const Json& object) : object_(object) {}

  // A problem text, or none when the field was read.
  std::optional<std::string> optional_string(const char* key, std::optional<std::string>& out) const {
    const Json* v = find(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    if (!v->is_string()) return wrong_type(key, "a string", *v);
    out = v->get_ref<const Json::string_t&>();
    return std::nullopt;
  }

  std::optional<std::string> optional_bool(const char* key, std::optional<bool>& out) const {
    const Json* v = find(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    if (!v->is_boolean()) return wrong_type(key, "a boolean", *v);
    out = v->get<bool>();
    return std::nullopt;
  }

  std::optional<std::string> required_string(const char* key, std::string& out) const {
    const Json* v = find(key);
    if (v == nullptr) return std::string("missing field `") + key + "`";
    if (!v->is_string()) return wrong_type(key, "a string", *v);
    out = v->get_ref<const Json::string_t&>();
    return std::nullopt;
  }

 private:
  const Json* find(const char* key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }
  const Json& object_;
};

// First problem of a list of reads, in field order.
std::optional<std::string> first_problem(std::initializer_list<std::optional<std::string>> problems) {
  for (const auto& p : problems)
    if (p) return p;
  return std::nullopt;
}

std::optional<std::string> read_fields(const FieldReader&, LoadConfigRequest&) { return std::nullopt; }
std::optional<std::string> read_fields(const FieldReader&, GetSettingsRequest&) { return std::nullopt; }
std::optional<std::string> read_fields(const FieldReader&, CheckUpdateRequest&) { return std::nullopt; }
std::optional<std::string> read_fields(const FieldReader&, StartUpdateRequest&) { return std::nullopt; }
std::optional<std::string> read_fields(const FieldReader&, SelectFolderRequest&) { return std::nullopt; }

std::optional<std::string> read_fields(const FieldReader& f, PingRequest& r) {
  return f.optional_string("message", r.message);
}

std::optional<std::string> read_fields(const FieldReader& f, SaveConfigRequest& r) {
  return first_problem({
      f.optional_bool("clear_post_update_changelog", r.clear_post_update_changelog),
      f.optional_string("dismissed_version", r.dismissed_version),
      f.optional_string("locale", r.locale),
      f.optional_string("save_path", r.save_path),
  });
}

std::optional<std::string> read_fields(const FieldReader& f, UpdateSavePathRequest& r) {
  return f.required_string("save_path", r.save_path);
}

std::optional<std::string> read_fields(const FieldReader& f, OpenExternalLinkRequest& r) {
  return f.required_string("url", r.url);
}

// Parses the arguments object and finds one argument in it. On success `args` holds the
// parsed object and the returned pointer points into it.
std::variant<const Json*, RequestRefusal> find_argument(const Refuser& refuse, std::string_view args_json,
                                                        std::string_view argument, Json& args) {
  try {
    args = Json::parse(args_json.begin(), args_json.end());
  } catch (const Json::exception& e) {
    return refuse(std::string("the arguments are not valid JSON: ") + e.what());
  }
  if (!args.is_object()) return refuse(std::string("the arguments are not a JSON object but ") + args.type_name());
  auto it = args.find(std::string(argument));
  if (it == args.end()) return refuse("the argument is missing");
  return &*it;
}

}  // namespace

template <class Record>
RequestRead<Record> read_request(std::string_view command, std::string_view args_json) {
  const Refuser refuse(command, "request");
  Json args;
  auto found = find_argument(refuse, args_json, "request", args);
  if (auto* refusal = std::get_if<RequestRefusal>(&found)) return std::move(*refusal);
  const Json& request = *std::get<const Json*>(found);
  if (!request.is_object()) return refuse(std::string("expected an object, found ") + request.type_name());
  Record record{};
  if (auto problem = read_fields(FieldReader(request), record)) return refuse(*problem);
  return record;
}

template RequestRead<PingRequest> read_request(std::string_view, std::string_view);
template RequestRead<LoadConfigRequest> read_request(std::string_view, std::string_view);
template RequestRead<SaveConfigRequest> read_request(std::string_view, std::string_view);
template RequestRead<GetSettingsRequest> read_request(std::string_view, std::string_view);
template RequestRead<CheckUpdateRequest> read_request(std::string_view, std::string_view);
template RequestRead<StartUpdateRequest> read_request(std::string_view, std::string_view);
template RequestRead<SelectFolderRequest> read_request(std::string_view, std::string_view);
template RequestRead<UpdateSavePathRequest> read_request(std::string_view, std::string_view);
template RequestRead<OpenExternalLinkRequest> read_request(std::string_view, std::string_view);

RequestRead<std::string> read_greet_name(std::string_view args_json) {
  const Refuser refuse("greet", "name");
  Json args;
  auto found = find_argument(refuse, args_json, "name", args);
  if (auto* refusal = std::get_if<RequestRefusal>(&found)) return std::move(*refusal);
  const Json& name = *std::get<const Json*>(found);
  if (!name.is_string()) return refuse(std::string("expected a string, found ") + name.type_name());
  return name.get<std::string>();
}

}  // namespace pastelo
