/*
 * Finds the machine an image's program was built for and fills in the install script template.
 * image_architecture reads the image as a tar stream up to the program's entry and decodes the
 * start of its ELF header. Its result has the form InstallScriptFacts::image_arch calls for.
 * install_script touches no files: it copies the template and substitutes one placeholder after
 * another.
 */
#include "install_script.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "install_script_template.hpp"

namespace pastelo::release {

namespace {

struct ReaderFree {
  void operator()(archive* a) const { archive_read_free(a); }
};

constexpr std::string_view PROGRAM = "pastelo/bin/pastelo-app";

// ELF e_machine values and their `uname -m` names.
struct Machine {
  std::uint16_t elf;
  std::string_view uname;
};
constexpr std::array<Machine, 5> MACHINES = {
    {{62, "x86_64"}, {183, "aarch64"}, {243, "riscv64"}, {21, "ppc64le"}, {22, "s390x"}}};

// A value inside single quotes of sh: ' becomes '\''.
std::string sh_quoted_body(std::string_view value) {
  // The quote is closed, an escaped quote added, and the quote reopened: it's becomes it'\''s. The
  // surrounding quotes are not added here.
  std::string out;
  for (char c : value) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out;
}

void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
  // The search resumes after the inserted text, so a value that contains its own placeholder
  // cannot make the loop run forever.
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

}  // namespace

Result<std::string> image_architecture(const std::string& image) {
  std::unique_ptr<archive, ReaderFree> reader(archive_read_new());
  if (!reader) return fail("libarchive is unavailable");
  // libarchive detects the compression from the data, so plain and compressed tar files both open.
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_gnutar(reader.get());
  if (archive_read_open_filename(reader.get(), image.c_str(), 64 * 1024) != ARCHIVE_OK)
    return fail(image + ": " + archive_error_string(reader.get()));
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
    std::string_view name = archive_entry_pathname(entry);
    // A tar made from "." stores its names with a leading "./"; both spellings match PROGRAM.
    if (name.starts_with("./")) name.remove_prefix(2);
    if (name != PROGRAM) continue;
    // Twenty bytes reach just past e_machine, which sits at offsets 18 and 19. A shorter entry
    // fails the length test below.
    std::array<unsigned char, 20> header{};
    if (archive_read_data(reader.get(), header.data(), header.size()) != static_cast<la_ssize_t>(header.size()) ||
        header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' || header[3] != 'F')
      return fail(image + ": " + std::string(PROGRAM) + " is not an ELF program");
    // Byte 5 of an ELF file gives its byte order, 1 for little-endian. For x86_64, bytes 18 and 19
    // are 62 and 0, giving 62; for big-endian s390x they are 0 and 22, giving 22.
    const bool little = header[5] == 1;
    const std::uint16_t machine = little ? static_cast<std::uint16_t>(header[18] | header[19] << 8)
                                         : static_cast<std::uint16_t>(header[19] | header[18] << 8);
    for (const auto& m : MACHINES)
      if (m.elf == machine) return std::string(m.uname);
    return fail(image + ": " + std::string(PROGRAM) + " is for an unknown machine (ELF machine " +
                std::to_string(machine) + ")");
  }
  return fail(image + " holds no " + std::string(PROGRAM));
}

std::string install_script(const InstallScriptFacts& facts) {
  std::string text(INSTALL_SCRIPT_TEMPLATE);
  // The origin stands in comments only; the others are values in single quotes.
  replace_all(text, "@ORIGIN@", facts.origin);
  replace_all(text, "@VERSION@", sh_quoted_body(facts.version));
  replace_all(text, "@IMAGE_URL@", sh_quoted_body(facts.image_url));
  replace_all(text, "@IMAGE_SHA256@", sh_quoted_body(facts.image_sha256));
  replace_all(text, "@IMAGE_ARCH@", sh_quoted_body(facts.image_arch));
  // An empty signature or public key is valid and leaves an empty quoted value in the script.
  replace_all(text, "@SIGNATURE@", sh_quoted_body(facts.signature));
  replace_all(text, "@PUBLIC_KEY@", sh_quoted_body(facts.public_key));
  return text;
}

}  // namespace pastelo::release
