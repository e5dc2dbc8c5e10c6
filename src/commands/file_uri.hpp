#pragma once
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace pastelo {

// The local path (raw bytes, percent-decoded) of a file URI such as the folder picker
// answers: scheme "file", no host or "localhost", an absolute path; query and fragment are
// not part of the path. Anything else is an error describing why.
[[nodiscard]] Result<std::string> file_uri_to_path(std::string_view uri);

}  // namespace pastelo
