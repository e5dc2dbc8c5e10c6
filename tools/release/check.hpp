#pragma once
// `pastelo-release check`: a manifest and its images, judged by the app's own code.
#include <span>
#include <string>

namespace pastelo::release {

int run_check(std::span<const std::string> args);

}  // namespace pastelo::release
