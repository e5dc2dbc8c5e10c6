#pragma once
// Opening a path inside a folder without following a link at any of its components and
// without leaving the folder: what a tree made from outside input (an unpacked archive) is
// read and written through. openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the
// kernel has it (Linux 5.6), a component-by-component walk with O_NOFOLLOW otherwise.
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace pastelo {

// Opens RELATIVE (components separated by "/", no "..", not absolute) below the folder
// open as `dir` with open(2) `flags` (O_NOFOLLOW and O_CLOEXEC are added) and `mode` for
// O_CREAT. A failure carries the cause as its error number: ELOOP for a link anywhere on
// the way, EXDEV for a path that would leave the folder, EINVAL for a path of the wrong
// shape, else what open(2) says.
[[nodiscard]] Result<UniqueFd> open_beneath(int dir, std::string_view relative, int flags, unsigned mode = 0);

// The same, always by the component walk (what kernels without openat2 get); for tests.
[[nodiscard]] Result<UniqueFd> open_beneath_by_walk(int dir, std::string_view relative, int flags, unsigned mode = 0);

}  // namespace pastelo
