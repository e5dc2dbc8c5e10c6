#pragma once
// install.sh: the first-install script `pastelo-release manifest` writes beside update.json
// for a release with a Linux image. The release's facts are written into the script, so it
// needs no JSON reader: POSIX sh and the usual command-line tools (install.sh.in).
#include <string>

#include "support/result.hpp"

namespace pastelo::release {

struct InstallScriptFacts {
  std::string version;
  std::string origin;
  std::string image_url;
  std::string image_sha256;
  std::string image_arch;  // as `uname -m` names it
  std::string signature;   // empty: unsigned
  std::string public_key;  // the vendor key's PEM; empty: signatures are not checked
};

// The machine the image's pastelo/bin/pastelo-app was built for, named as `uname -m` names
// it ("x86_64", "aarch64"); refused when the image holds no such ELF program.
[[nodiscard]] Result<std::string> image_architecture(const std::string& image);

// The script's text.
[[nodiscard]] std::string install_script(const InstallScriptFacts& facts);

}  // namespace pastelo::release
