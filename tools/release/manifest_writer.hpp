#pragma once
// `pastelo-release manifest` and `pastelo-release sign`: writing update.json.
#include <span>
#include <string>

namespace pastelo::release {

int run_manifest(std::span<const std::string> args);
int run_sign(std::span<const std::string> args);

}  // namespace pastelo::release
