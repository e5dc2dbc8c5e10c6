/*
 * Makes Ed25519 key pairs as PEM text and signs release statements with them through OpenSSL. The
 * private key travels as text, so each signing parses it again and no OpenSSL handle outlives a
 * call. A release signature runs from the joined statement through the raw signature to Base64.
 * Failed OpenSSL steps are recorded as test failures without stopping the caller.
 */
#include "release_signing.hpp"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace pastelo::testing {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  // The pointer refers to the BIO's own buffer, so the text is copied before the BIO is freed.
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

Key read_private(const std::string& pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
}

}  // namespace

TestSigningKey make_signing_key() {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
  EXPECT_TRUE(key);
  Bio priv(BIO_new(BIO_s_mem()), BIO_free);
  Bio pub(BIO_new(BIO_s_mem()), BIO_free);
  // The null cipher writes the key unencrypted, which lets read_private load it without a
  // passphrase.
  EXPECT_EQ(PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr), 1);
  EXPECT_EQ(PEM_write_bio_PUBKEY(pub.get(), key.get()), 1);
  return {bio_text(priv.get()), bio_text(pub.get())};
}

std::string TestSigningKey::sign(std::string_view message) const {
  Key key = read_private(private_pem);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The digest argument stays null because Ed25519 hashes internally and takes the message in one
  // call.
  EXPECT_EQ(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()), 1);
  unsigned char signature[64];
  std::size_t length = sizeof signature;
  EXPECT_EQ(EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                           message.size()),
            1);
  // 64 bytes encode to 88 characters plus a terminating NUL: 256 / 3 + 4 = 89. The returned count
  // leaves the NUL out.
  unsigned char encoded[4 * 64 / 3 + 4];
  const int n = EVP_EncodeBlock(encoded, signature, static_cast<int>(length));
  return std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(n));
}

std::string TestSigningKey::sign_release(std::string_view version, std::string_view platform,
                                         std::string_view sha256_hex) const {
  return sign(statement_of(version, platform, sha256_hex));
}

std::string statement_of(std::string_view version, std::string_view platform, std::string_view sha256_hex) {
  return "pastelo-release-v1\n" + std::string(version) + "\n" + std::string(platform) + "\n" + std::string(sha256_hex) +
         "\n";
}

}  // namespace pastelo::testing
