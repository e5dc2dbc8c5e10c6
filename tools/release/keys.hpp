#pragma once
// The vendor's Ed25519 release key (OpenSSL): the pair made once, offline, by keygen; the
// private half read only to sign release statements, never copied, printed or logged.
#include <memory>
#include <string>
#include <string_view>

#include "support/result.hpp"

typedef struct evp_pkey_st EVP_PKEY;

namespace pastelo::release {

// Writes BASENAME.key (PEM PKCS#8, mode 0600) and BASENAME.pub (PEM public key, 0644). Both
// are created new (O_EXCL): an existing file or link at either path is never overwritten.
// Returns the two paths written.
struct KeyFiles {
  std::string private_key;
  std::string public_key;
};
[[nodiscard]] Result<KeyFiles> generate_key_pair(const std::string& basename);

class SigningKey {
 public:
  // Declared here and defined beside OpenSSL, so that this header does not need it.
  struct KeyFree {
    void operator()(EVP_PKEY* key) const;
  };

  // A PEM private key that must be Ed25519. `warning` gets a note when the file can be
  // read by other accounts.
  [[nodiscard]] static Result<SigningKey> load(const std::string& path, std::string* warning = nullptr);
  SigningKey(SigningKey&&) noexcept;
  ~SigningKey();
  // Base64 (standard, padded) Ed25519 signature of `message`.
  [[nodiscard]] Result<std::string> sign(std::string_view message) const;
  // The PEM public key of this private key.
  [[nodiscard]] std::string public_pem() const;

 private:
  explicit SigningKey(EVP_PKEY* key) : key_(key) {}
  std::unique_ptr<EVP_PKEY, KeyFree> key_;
};

// The text of a PEM Ed25519 public key file, checked.
[[nodiscard]] Result<std::string> read_public_key(const std::string& path);

}  // namespace pastelo::release
