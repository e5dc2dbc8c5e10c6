/*
 * Computes SHA-256 through OpenSSL's EVP interface, over bytes handed in piece by piece or over a
 * whole file, and brings an expected digest into the same lowercase form so that the two can be
 * compared as strings. A failed setup or update is only remembered in a flag of the shared state
 * and comes out as an error when the digest is asked for. The file variant feeds its blocks
 * through the same class.
 */
#include "update/digest.hpp"
#include "support/system_error.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <openssl/evp.h>

#include "support/owned.hpp"
#include "support/text.hpp"
#include "support/unique_fd.hpp"
#include "texts/user_texts.hpp"

namespace pastelo {

namespace {

std::string to_hex(const unsigned char* bytes, unsigned int n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (unsigned int i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 0x0f];
  }
  return out;
}

}  // namespace

struct Sha256::State {
  Owned<EVP_MD_CTX, EVP_MD_CTX_free> context{EVP_MD_CTX_new()};
  // Must stay below `context`: members are initialised in this order, and a failed allocation then
  // leaves the flag false.
  bool ready = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  // After one failed call later bytes are ignored, so no digest of a partial input comes out.
  if (state_->ready && EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) != 1) state_->ready = false;
}

Result<std::string> Sha256::hex_digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!state_->ready || EVP_DigestFinal_ex(state_->context.get(), digest, &length) != 1)
    return fail(DigestError::unavailable, "SHA-256 is unavailable");
  // A finalised context gives no second digest; a later call fails here.
  state_->ready = false;
  return to_hex(digest, length);
}

Result<std::string> compute_sha256_hex(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return fail_errno(DigestError::open, "Failed to open downloaded file for hash verification: ");
  Sha256 sha;
  char block[8192];
  for (;;) {
    auto n = file.read_some(block);
    if (!n) return fail(DigestError::read, "Failed to read downloaded file for hash verification: ", n.error());
    if (*n == 0) break;
    sha.update(std::string_view(block, *n));
  }
  auto digest = sha.hex_digest();
  if (!digest) return fail(DigestError::read, "Failed to read downloaded file for hash verification: ", digest.error());
  return digest;
}

Result<std::string> normalize_expected_hash(std::string_view text) {
  // Looked for before trimming: blanks after the prefix are dropped, but blanks ahead of it keep
  // the prefix in the text, which then fails the length check.
  if (text.size() >= 7 && (text.starts_with("sha256:") || text.starts_with("SHA256:"))) text.remove_prefix(7);
  std::string hash = text::to_lower_ascii(text::trim(text));
  if (hash.size() != 64) return fail(DigestError::malformed, std::string(UPDATE_INFO_INCOMPLETE_TEXT.zh));
  for (char c : hash)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return fail(DigestError::malformed, std::string(UPDATE_INFO_INCOMPLETE_TEXT.zh));
  return hash;
}

std::string_view error_kind_name(DigestError kind) {
  switch (kind) {
    case DigestError::unavailable: return "DigestError::unavailable";
    case DigestError::open: return "DigestError::open";
    case DigestError::read: return "DigestError::read";
    case DigestError::malformed: return "DigestError::malformed";
  }
  return "DigestError::?";
}

}  // namespace pastelo
