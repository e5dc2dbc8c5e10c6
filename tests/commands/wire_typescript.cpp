/*
 * Builds the text of a TypeScript module from compile-time declarations. The command table is
 * expanded through two macros and the event tuple through a fold, and both ask one shared
 * SchemaWriter for the schema name of each record they meet. The writer collects the schema texts
 * as a side effect of those calls, so its lists are read after both passes. The sections gather in
 * separate streams and are joined at the end, schemas first, because the tables below them refer
 * to those constants by name.
 */
#include "wire_typescript.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/catalogue.hpp"
#include "error/catalogue.hpp"
#include "ipc/records.hpp"
#include "texts/user_texts.hpp"

namespace pastelo::testing {
namespace {

// The record's name as declared (PingRequest), from the compiler's own spelling.
template <class T>
std::string record_name() {
  // GCC spells this with "[with T = pastelo::PingRequest; ...]" and Clang with "[T =
  // pastelo::PingRequest]". Cutting after "T = " and at the first ';' or ']' gives the same
  // qualified name for both, and dropping all up to the last "::" leaves PingRequest.
  const std::string_view pretty = __PRETTY_FUNCTION__;
  const std::string_view marker = "T = ";
  std::string_view name = pretty.substr(pretty.find(marker) + marker.size());
  name = name.substr(0, name.find_first_of(";]"));
  if (const auto colons = name.rfind("::"); colons != std::string_view::npos) name.remove_prefix(colons + 2);
  return std::string(name);
}

std::string schema_name(const std::string& record) { return record + "Schema"; }

// Tells whether a key can stand unquoted in an object literal. The test is limited to ASCII
// letters, digits and underscore, with no leading digit; a key outside that set gets quotes from
// key_text, as "update-progress" does for its hyphen.
bool is_identifier(std::string_view key) {
  if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
  for (char c : key)
    if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::string key_text(std::string_view key) {
  return is_identifier(key) ? std::string(key) : "'" + std::string(key) + "'";
}

// Writes each record's schema once, the records it holds before it.
class SchemaWriter {
 public:
  template <FieldRecord Record>
  std::string add() {
    const std::string name = record_name<Record>();
    // The name is marked as written before the fields are walked, so a record met again, even from
    // within itself, yields its schema name without a second definition. Names carry no namespace
    // here, so two records must not share one.
    if (written_.insert(name).second) {
      std::vector<std::string> lines;
      // The sample exists so that for_each_field can be called: the lambda uses each member's type
      // and ignores its value.
      Record sample{};
      for_each_field(sample, [&](std::string_view key, const auto& member) {
        using Member = std::remove_cvref_t<decltype(member)>;
        lines.push_back("  " + key_text(key) + ": " + rule<Member>() + ",");
      });
      std::string text = "export const " + schema_name(name) + " = {";
      // A record without fields comes out on one line, as "= {} as const;".
      if (!lines.empty()) {
        text += "\n";
        for (const auto& line : lines) text += line + "\n";
      }
      text += "} as const;\n";
      // Stored after the field walk, in which nested records were added by kind(). A held record
      // therefore stands before its holder, as a TypeScript const must be defined before another
      // initialiser uses it.
      schemas_.push_back(text);
      records_.push_back(name);
    }
    return schema_name(name);
  }

  const std::vector<std::string>& schemas() const { return schemas_; }
  const std::vector<std::string>& records() const { return records_; }

 private:
  template <class Member>
  std::string rule() {
    // One optional layer is taken off here; an optional inside an optional would reach kind() and
    // stop the build.
    if constexpr (is_optional_v<Member>)
      return "opt(" + kind<typename Member::value_type>() + ")";
    else
      return "req(" + kind<Member>() + ")";
  }

  template <class T>
  std::string kind() {
    // A nested record gives the bare name of its schema constant, the other types a quoted word.
    // The final assertion depends on T, so it fires just for a field type that no branch accepts,
    // and a new type has to be given its word here.
    if constexpr (FieldRecord<T>)
      return add<T>();
    else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, UpdateStatus>)
      return "'string'";
    else if constexpr (std::is_same_v<T, bool>)
      return "'boolean'";
    else if constexpr (std::is_same_v<T, std::int64_t>)
      return "'integer'";
    else if constexpr (std::is_same_v<T, std::vector<std::string>>)
      return "'strings'";
    else
      static_assert(sizeof(T) == 0, "a field type the page's schema has no kind for");
  }

  std::set<std::string> written_;
  std::vector<std::string> schemas_;
  std::vector<std::string> records_;
};

}  // namespace

std::string wire_typescript() {
  SchemaWriter schemas;
  std::ostringstream commands, plain_commands, events, records, text_keys, reasons;

// The braces give each expansion its own request and data variables. Both schemas are added in
// separate statements before the row is written, which fixes their order: request first, then
// data.
#define PASTELO_TS_COMMAND(name, prefix, runs, Request, Data, body)                                    \
  {                                                                                                    \
    const std::string request = schemas.add<Request>();                                                \
    const std::string data = schemas.add<Data>();                                                      \
    commands << "  " << key_text(name) << ": { request: " << request << ", data: " << data << " },\n"; \
  }
#define PASTELO_TS_PLAIN_COMMAND(name, runs, argument, body) \
  plain_commands << "  " << key_text(name) << ": '" << argument << "',\n";
  PASTELO_COMMANDS(PASTELO_TS_COMMAND, PASTELO_TS_PLAIN_COMMAND)
#undef PASTELO_TS_COMMAND
#undef PASTELO_TS_PLAIN_COMMAND

  std::apply(
      [&](const auto&... event) {
        ((events << "  " << key_text(event.event) << ": "
                 << schemas.add<typename std::remove_cvref_t<decltype(event)>::Payload>() << ",\n"),
         ...);
      },
      EVENT_PAYLOADS);

  // Complete only now that commands and events have registered their records; run earlier, this
  // loop would miss some.
  for (const std::string& record : schemas.records()) records << "  " << record << ": " << schema_name(record) << ",\n";
  // Codes with an empty page key are left out of the table, so a lookup on the page can come back
  // with nothing.
  for (const ErrorDefinition& def : ERROR_DEFINITIONS)
    if (!def.page_text_key.empty()) text_keys << "  '" << def.code << "': '" << def.page_text_key << "',\n";
  for (std::string_view reason : FAILURE_REASONS) reasons << "  '" << reason << "',\n";

  std::ostringstream out;
  out << "// Generated from the back end's declarations (src/commands/catalogue.hpp, src/ipc/records.hpp,\n"
         "// src/error/codes.hpp) by `cmake --build --preset default --target refresh_contract`. Do not\n"
         "// edit: the back end's contract test fails while this copy differs from what it makes.\n"
         "import { opt, req } from './schema';\n\n";
  for (const std::string& schema : schemas.schemas()) out << schema << "\n";
  out << "/** Every command that answers an envelope, with its request and data records. */\n"
      << "export const COMMANDS = {\n"
      << commands.str() << "} as const;\n\n"
      << "/** Commands outside the envelope, with their one string argument; they answer a plain string. */\n"
      << "export const PLAIN_COMMANDS = {\n"
      << plain_commands.str() << "} as const;\n\n"
      << "/** Every event the back end sends, with its payload record. */\n"
      << "export const EVENTS = {\n"
      << events.str() << "} as const;\n\n"
      << "/** Every record above, by name. */\n"
      << "export const RECORDS = {\n"
      << records.str() << "} as const;\n\n"
      << "/** The page's text key of each error code that has one. */\n"
      << "export const ERROR_TEXT_KEYS = {\n"
      << text_keys.str() << "} as const;\n\n"
      << "/** Every word a failure's `reason` may be (an error body's, an \"update-progress\" event's\n"
      << " * `error_reason`): the cases the page tells apart, wording them itself. */\n"
      << "export const FAILURE_REASONS = [\n"
      << reasons.str() << "] as const;\n"
      << "export type FailureReason = (typeof FAILURE_REASONS)[number];\n";
  return out.str();
}

}  // namespace pastelo::testing
