#pragma once
// Removing a folder and everything in it, whatever an unpacked archive could have made of
// it: folders without write or search permission for their owner, any depth, any width.
// It keeps one open descriptor whatever the depth (a deep tree must not run out of them),
// makes each folder usable by its owner before going in, follows no link, and stays on the
// folder's own file system.
#include <string>

#include "support/result.hpp"

namespace pastelo {

// Removes NAME, a folder of the folder open as `parent_fd`. A link or a file at NAME is not
// followed: it is removed as it is. Nothing there is success.
[[nodiscard]] Status remove_tree_at(int parent_fd, const std::string& name);

// The same for a path (its last component is removed; the folders above are followed).
[[nodiscard]] Status remove_tree(const std::string& path);

}  // namespace pastelo
