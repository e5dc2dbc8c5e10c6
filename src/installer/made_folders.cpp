/*
 * Makes the missing part of a path from the top down and remembers it, so that undo can go back
 * from the bottom up.
 */
#include "installer/made_folders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/system_error.hpp"

namespace pastelo {

Status MadeFolders::make(const std::string& path) {
  namespace fs = std::filesystem;
  std::vector<fs::path> missing;
  // With only /a there, /a/b/c collects /a/b/c and then /a/b; the loop below runs backwards and
  // makes /a/b first.
  for (fs::path p = fs::path(path).lexically_normal(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
    if (p.filename().empty()) continue;  // a trailing slash
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) break;
    missing.push_back(p);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) return fail(it->string() + ": " + errno_text());
    made_.push_back(it->string());
  }
  return {};
}

void MadeFolders::undo() {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
  made_.clear();
}

}  // namespace pastelo
