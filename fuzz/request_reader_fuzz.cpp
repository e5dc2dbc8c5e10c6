// libFuzzer target for strict request reading. The first byte picks the command whose
// arguments are read (by its place in the command table); the rest is the arguments' JSON
// text. Whatever the input, reading ends with a record or a refusal in valid UTF-8 that
// names the argument and the command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "commands/catalogue.hpp"
#include "commands/request_reader.hpp"
#include "support/text.hpp"

using namespace pastelo;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void check_refusal(const RequestRefusal& refusal, std::string_view command, std::string_view argument) {
  const std::string prefix =
      "invalid args `" + std::string(argument) + "` for command `" + std::string(command) + "`: ";
  require(refusal.text.starts_with(prefix));
  require(refusal.text.size() > prefix.size());
  require(text::is_valid_utf8(refusal.text));
}

template <class Record>
void check(std::string_view command, std::string_view args) {
  auto read = read_request<Record>(command, args);
  if (auto* refusal = std::get_if<RequestRefusal>(&read)) check_refusal(*refusal, command, "request");
}

void check_plain(std::string_view command, std::string_view argument, std::string_view args) {
  auto read = read_string_argument(command, argument, args);
  if (auto* refusal = std::get_if<RequestRefusal>(&read))
    check_refusal(*refusal, command, argument);
  else
    require(text::is_valid_utf8(std::get<std::string>(read)));
}

using Check = void (*)(std::string_view args);
#define PASTELO_CHECK(name, prefix, runs, Request, Data, body) \
  [](std::string_view args) { check<Request>(name, args); },
#define PASTELO_CHECK_PLAIN(name, runs, argument, body) \
  [](std::string_view args) { check_plain(name, argument, args); },
constexpr Check CHECKS[] = {PASTELO_COMMANDS(PASTELO_CHECK, PASTELO_CHECK_PLAIN)};
#undef PASTELO_CHECK
#undef PASTELO_CHECK_PLAIN

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view args(reinterpret_cast<const char*>(data) + 1, size - 1);
  CHECKS[data[0] % std::size(CHECKS)](args);
  return 0;
}
