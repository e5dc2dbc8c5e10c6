#pragma once
// A folder only this user can enter (mkdtemp, mode 0700), removed with everything in it
// when its owner goes. Other accounts can neither plant files in it nor rewrite ours.
#include <string>

#include "support/result.hpp"

namespace pastelo {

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

 private:
  explicit PrivateDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace pastelo
