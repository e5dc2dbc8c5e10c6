#include "update/digest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <openssl/evp.h>

#include "support/text.hpp"
#include "texts/user_texts.hpp"

namespace pastelo {

namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct DigestContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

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

Result<std::string> compute_sha256_hex(const std::string& path) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0)
    return fail(std::string("Failed to open downloaded file for hash verification: ") + std::strerror(errno));

  std::unique_ptr<EVP_MD_CTX, DigestContextFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    return fail("Failed to read downloaded file for hash verification: SHA-256 is unavailable");

  unsigned char block[8192];
  for (;;) {
    ssize_t n = ::read(file.fd, block, sizeof block);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("Failed to read downloaded file for hash verification: ") + std::strerror(errno));
    }
    EVP_DigestUpdate(ctx.get(), block, static_cast<size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
    return fail("Failed to read downloaded file for hash verification: SHA-256 failed");
  return to_hex(digest, length);
}

Result<std::string> normalize_expected_hash(std::string_view text) {
  if (text.size() >= 7 && (text.starts_with("sha256:") || text.starts_with("SHA256:"))) text.remove_prefix(7);
  std::string hash = text::to_lower_ascii(text::trim(text));
  if (hash.size() != 64) return fail(std::string(UPDATE_INFO_INCOMPLETE_TEXT));
  for (char c : hash)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return fail(std::string(UPDATE_INFO_INCOMPLETE_TEXT));
  return hash;
}

}  // namespace pastelo
