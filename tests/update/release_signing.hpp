#pragma once
// Release signing for tests, written apart from the product's code: a fresh Ed25519 key
// pair per call (OpenSSL), and the release statement spelled out here, so a change of the
// product's statement bytes or encoding fails the tests.
#include <filesystem>
#include <string>
#include <string_view>

namespace pastelo::testing {

struct TestSigningKey {
  std::string private_pem;  // PKCS#8
  std::string public_pem;   // SubjectPublicKeyInfo
  // Base64 (standard, padded) Ed25519 signature of `message`.
  std::string sign(std::string_view message) const;
  // The signature of the statement for this release.
  std::string sign_release(std::string_view version, std::string_view platform, std::string_view sha256_hex) const;
};

TestSigningKey make_signing_key();

// "pastelo-release-v1\nVERSION\nPLATFORM\nSHA256\n"
std::string statement_of(std::string_view version, std::string_view platform, std::string_view sha256_hex);

}  // namespace pastelo::testing
