#pragma once
// The command line of pastelo-release: subcommands, their options, exit statuses.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace pastelo::release {

// 0: done (check: no problem found); 1: refused or problems found; 2: the command line
// itself is wrong (unknown option, missing argument).
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_PROBLEMS = 1;
inline constexpr int EXIT_USAGE = 2;

struct OptionRule {
  std::string_view name;  // "--version", or "-o"
  bool takes_value = true;
  bool repeatable = false;
  std::string_view alias = {};  // "--output" for "-o"
};

struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>, std::less<>> values;  // by the option's main name

  bool has(std::string_view name) const { return values.contains(name); }
  std::optional<std::string> value(std::string_view name) const;
  std::vector<std::string> all(std::string_view name) const;
};

// Reads `args` (after the subcommand) against `options`: "--name VALUE", "--name=VALUE",
// flags, positional arguments, "--" ends the options. Error text for a usage error.
[[nodiscard]] Result<Arguments> parse_arguments(std::span<const std::string> args, std::span<const OptionRule> options);

// A subcommand's frame: prints its usage for --help, checks the count of positional
// arguments and the required options, turns usage errors into exit status 2.
struct Subcommand {
  std::string_view name;
  std::string_view usage;  // the full --help text
  std::span<const OptionRule> options;
  std::size_t positional = 0;
  std::span<const std::string_view> required;
};

// Parsed arguments, or the exit status to end with (help printed, or a usage error).
[[nodiscard]] std::expected<Arguments, int> read_command_line(const Subcommand& command,
                                                              std::span<const std::string> args);

// "pastelo-release NAME: error: TEXT" on standard error.
void report_error(std::string_view command, std::string_view text);
// "pastelo-release NAME: warning: TEXT" on standard error.
void report_warning(std::string_view command, std::string_view text);

}  // namespace pastelo::release
