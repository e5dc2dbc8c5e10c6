#pragma once
// A folder only this user can enter (mkdtemp, mode 0700), removed with everything in it
// when its owner goes. Other accounts can neither plant files in it nor rewrite ours.
//
// Each one holds PRIVATE_DIR_MARKER, which its owner keeps locked (flock) while it lives:
// the proof, for a later clean-up in any process, that this program made the folder and
// whether the copy that made it still runs. A folder its maker left behind (a crash, a kill)
// is removed by remove_abandoned_private_dirs, and nothing else is.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace pastelo {

inline constexpr std::string_view PRIVATE_DIR_MARKER = ".pastelo-owned";
inline constexpr std::string_view PRIVATE_DIR_MARKER_TEXT =
    "Made by Pastelo; removed by it once the copy that made it has ended.\n";

class PrivateDir {
 public:
  // BASE/PREFIXxxxxxx; BASE must exist.
  [[nodiscard]] static Result<PrivateDir> create(const std::string& base, const std::string& prefix);

  PrivateDir(PrivateDir&& other) noexcept;
  PrivateDir& operator=(PrivateDir&& other) noexcept;
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  ~PrivateDir() { remove(); }

  const std::string& path() const { return path_; }
  // Removes the folder and its contents now (errors ignored); the owner then holds nothing.
  void remove();
  // Lets the folder outlive its owner: it stays, marker and all, unlocked, for a later
  // clean-up to remove.
  void keep();

 private:
  PrivateDir(std::string path, UniqueFd marker) : path_(std::move(path)), marker_(std::move(marker)) {}
  std::string path_;
  UniqueFd marker_;
};

struct AbandonedDirs {
  std::vector<std::string> removed;  // paths
  std::vector<std::string> failed;   // "PATH: why"
};

// Removes the folders BASE/PREFIXxxxxxx (x: the six letters or digits mkdtemp makes) that a
// PrivateDir of this program left and nothing uses any more. A folder qualifies only when
// all of this holds: it is a folder, not a link; it is on BASE's file system; it belongs to
// the current user; its marker is a regular file of the current user holding the marker's
// text, and no live PrivateDir holds it locked; `in_use(path)`, when given, says no. A
// maker killed before it finished its marker leaves an empty or half-written one, or
// none in an empty folder: such a folder qualifies a minute after it was made.
AbandonedDirs remove_abandoned_private_dirs(const std::string& base, std::string_view prefix,
                                            const std::function<bool(const std::string& path)>& in_use = {});

}  // namespace pastelo
