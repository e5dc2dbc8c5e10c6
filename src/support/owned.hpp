#pragma once
// Owners for C handles: released once, by the owner, on every path. The release function
// is part of the type, so no deleter struct is written per handle:
//   Owned<DIR, ::closedir> dir(::opendir(path));
//   Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
// A null handle is never released. What the release function returns is ignored.
#include <memory>

namespace pastelo {

template <auto Release>
struct Releaser {
  template <class T>
  void operator()(T* handle) const {
    if (handle) Release(handle);
  }
};

template <class T, auto Release>
using Owned = std::unique_ptr<T, Releaser<Release>>;

}  // namespace pastelo
