#pragma once
// Folders made on the way to a place, remembered so that a step that fails can take them
// back: only those it made, and only while they are empty.
#include <string>
#include <vector>

#include "support/result.hpp"

namespace pastelo {

class MadeFolders {
 public:
  // Makes `path` and whatever is missing above it (mode 0777 before the umask). Error text:
  // the operating system's, with the folder it could not make.
  [[nodiscard]] Status make(const std::string& path);
  // Removes the folders made, deepest first, each only when empty.
  void undo();
  // Keeps them.
  void keep() { made_.clear(); }

 private:
  std::vector<std::string> made_;
};

}  // namespace pastelo
