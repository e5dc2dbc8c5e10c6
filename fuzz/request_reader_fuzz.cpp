// libFuzzer target for strict request reading. The first byte picks the command whose
// arguments are read; the rest is the arguments' JSON text. Whatever the input, reading
// ends with a record or a refusal in valid UTF-8 that names the argument and the command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/request_reader.hpp"
#include "support/text.hpp"

using namespace pastelo;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

template <class Record>
void check(std::string_view command, std::string_view args) {
  auto read = read_request<Record>(command, args);
  if (auto* refusal = std::get_if<RequestRefusal>(&read)) {
    const std::string prefix = "invalid args `request` for command `" + std::string(command) + "`: ";
    require(refusal->text.starts_with(prefix));
    require(refusal->text.size() > prefix.size());
    require(text::is_valid_utf8(refusal->text));
  }
}

void check_greet(std::string_view args) {
  auto read = read_greet_name(args);
  if (auto* refusal = std::get_if<RequestRefusal>(&read)) {
    require(refusal->text.starts_with("invalid args `name` for command `greet`: "));
    require(text::is_valid_utf8(refusal->text));
  } else {
    require(text::is_valid_utf8(std::get<std::string>(read)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view args(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 10) {
    case 0: check<PingRequest>("ping", args); break;
    case 1: check_greet(args); break;
    case 2: check<LoadConfigRequest>("load_config_command", args); break;
    case 3: check<SaveConfigRequest>("save_config_command", args); break;
    case 4: check<GetSettingsRequest>("get_settings", args); break;
    case 5: check<SelectFolderRequest>("select_folder", args); break;
    case 6: check<UpdateSavePathRequest>("update_save_path", args); break;
    case 7: check<OpenExternalLinkRequest>("open_external_link", args); break;
    case 8: check<CheckUpdateRequest>("check_update", args); break;
    default: check<StartUpdateRequest>("start_update", args); break;
  }
  return 0;
}
