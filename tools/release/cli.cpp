/*
 * Turns the words after a subcommand's name into an Arguments value or an exit status.
 * read_command_line looks for a help request first, then parse_arguments sorts the words by the
 * subcommand's option table, and only then are the positional count and the required options
 * checked. Errors stay text in a Result until read_command_line prints them and returns
 * EXIT_USAGE.
 */
#include "cli.hpp"

#include <algorithm>
#include <cstdio>

namespace pastelo::release {

// The last value given wins. A flag has an entry with an empty list, so it yields nullopt just
// like an absent option; only has() tells the two apart.
std::optional<std::string> Arguments::value(std::string_view name) const {
  auto it = values.find(name);
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::vector<std::string> Arguments::all(std::string_view name) const {
  auto it = values.find(name);
  return it == values.end() ? std::vector<std::string>{} : it->second;
}

Result<Arguments> parse_arguments(std::span<const std::string> args, std::span<const OptionRule> options) {
  Arguments parsed;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is too short to be an option and counts as positional, as does every word after
    // "--".
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      parsed.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // Without "=", find gives npos and substr(0, npos) keeps the whole word. Only the first "="
    // splits: "--name=a=b" gives "--name" and "a=b".
    const auto equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    auto rule = std::find_if(options.begin(), options.end(), [&](const OptionRule& o) {
      return o.name == name || (!o.alias.empty() && o.alias == name);
    });
    if (rule == options.end()) return fail("unknown option " + name);
    const std::string key(rule->name);
    // The key is the rule's main name, so an option given once by name and once by alias is still
    // caught as a repeat.
    if (parsed.has(key) && !rule->repeatable) return fail(name + " given twice");
    if (!rule->takes_value) {
      if (equals != std::string::npos) return fail(name + " takes no value");
      // operator[] creates the empty list that makes has() true for a flag.
      parsed.values[key];
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else {
      if (i + 1 >= args.size()) return fail(name + " needs a value");
      // The next word is the value even when it begins with "-"; advancing i keeps the loop from
      // reading it again.
      value = args[++i];
    }
    parsed.values[key].push_back(std::move(value));
  }
  return parsed;
}

std::expected<Arguments, int> read_command_line(const Subcommand& command, std::span<const std::string> args) {
  // Scanned before parsing, so help is printed even when the rest of the line would be refused.
  for (const auto& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      std::fwrite(command.usage.data(), 1, command.usage.size(), stdout);
      return std::unexpected(EXIT_OK);
    }
  }
  auto usage_error = [&](const std::string& why) {
    report_error(command.name, why);
    std::fprintf(stderr, "Run 'pastelo-release %.*s --help' for its usage.\n", static_cast<int>(command.name.size()),
                 command.name.data());
    return std::unexpected(EXIT_USAGE);
  };
  auto parsed = parse_arguments(args, command.options);
  if (!parsed) return usage_error(parsed.error().text);
  if (parsed->positional.size() < command.positional)
    return usage_error(command.positional == 1 ? "missing the argument" : "missing arguments");
  // The expected count is also the index of the first surplus word: with 1 expected, positional[1]
  // is named.
  if (parsed->positional.size() > command.positional)
    return usage_error("unexpected argument " + parsed->positional[command.positional]);
  for (std::string_view name : command.required)
    if (!parsed->has(name)) return usage_error(std::string(name) + " is required");
  return std::move(*parsed);
}

void report_error(std::string_view command, std::string_view text) {
  std::fprintf(stderr, "pastelo-release %.*s: error: %.*s\n", static_cast<int>(command.size()), command.data(),
               static_cast<int>(text.size()), text.data());
}

void report_warning(std::string_view command, std::string_view text) {
  std::fprintf(stderr, "pastelo-release %.*s: warning: %.*s\n", static_cast<int>(command.size()), command.data(),
               static_cast<int>(text.size()), text.data());
}

}  // namespace pastelo::release
