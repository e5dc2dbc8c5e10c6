#pragma once
// Replacing one directory by another in a single step, so that a reader (or the next start
// of the program) sees the old tree or the new one, never a mix.
#include <string>

#include "support/result.hpp"

namespace pastelo {

// Exchanges two existing paths on one file system atomically (renameat2 RENAME_EXCHANGE on
// Linux, renamex_np RENAME_SWAP on macOS). When it cannot be done, nothing changes, and
// the error number tells why (EINVAL: the file system cannot).
[[nodiscard]] Status exchange_paths(const std::string& a, const std::string& b);

// Renames FROM to TO, both in the folder open as `dir`, never replacing an existing TO
// (then the error number is EEXIST).
[[nodiscard]] Status rename_no_replace(int dir, const std::string& from, const std::string& to);

// The absolute path of the running executable, resolved now.
[[nodiscard]] Result<std::string> current_executable_path();

}  // namespace pastelo
