/*
 * Creates, loads and uses Ed25519 keys through OpenSSL. generate_key_pair encodes both halves in
 * memory before it touches the disk, then writes the private file and the public one.
 * SigningKey::load accepts only an Ed25519 private key, so sign() and public_pem() can rely on the
 * type of key_. read_public_key returns a public key's text after a trial run of the app's
 * verifier. OpenSSL failures are turned into text by openssl_error, which also empties the error
 * queue.
 */
#include "keys.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "files.hpp"
#include "support/base64.hpp"
#include "support/owned.hpp"
#include "support/system_error.hpp"
#include "support/unique_fd.hpp"
#include "update/signature.hpp"

namespace pastelo::release {

namespace {

using Bio = Owned<BIO, BIO_free>;

// Key material in memory is wiped before the memory is given back.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string text) : text_(std::move(text)) {}
  // A copy would be one more place where the key text lives, so copying is barred.
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() {
    // A plain memset just before the memory is freed may be optimised away; OPENSSL_cleanse is
    // not.
    if (!text_.empty()) OPENSSL_cleanse(text_.data(), text_.size());
  }
  std::string& get() { return text_; }

 private:
  std::string text_;
};

std::string openssl_error() {
  // Takes the oldest queued error and drops the rest, so that they do not turn up in the message
  // of a later failure.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "OpenSSL gave no reason";
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  return buffer;
}

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, so the text is copied out while the BIO still
  // lives.
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

bool exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling link also counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

Status write_new_file(const std::string& path, std::string_view content, mode_t mode) {
  // O_EXCL has the last word: a file or link that appears after the exists() check makes the open
  // fail instead of being overwritten.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return fail_errno("cannot create " + path + ": ");
  // The creation mask may take bits away, never add them; the mode is set exactly.
  if (::fchmod(fd.get(), mode) != 0) return fail_errno("cannot set the mode of " + path + ": ");
  // Content goes in only after the mode is set, so the private key's file is already 0600 when its
  // first byte arrives.
  if (auto written = fd.write_all(content); !written) return fail("cannot write " + path + ": ", written.error());
  if (::fsync(fd.get()) != 0) return fail_errno("cannot write " + path + ": ");
  // Some file systems report a failed write only at close, so its result counts too.
  if (auto closed = fd.close(); !closed) return fail("cannot write " + path + ": ", closed.error());
  return {};
}

}  // namespace

void SigningKey::KeyFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

Result<KeyFiles> generate_key_pair(const std::string& basename) {
  KeyFiles files{basename + ".key", basename + ".pub"};
  // Both paths are checked before anything is made, so a leftover .pub file stops the run before a
  // new private key reaches the disk.
  for (const auto& path : {files.private_key, files.public_key})
    if (exists(path)) return fail(path + " exists; keygen never overwrites a key (choose another name)");

  Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) return fail("cannot make an Ed25519 key: " + openssl_error());
  Bio private_bio(BIO_new(BIO_s_mem()));
  Bio public_bio(BIO_new(BIO_s_mem()));
  if (!private_bio || !public_bio ||
      PEM_write_bio_PrivateKey(private_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(public_bio.get(), key.get()) != 1)
    return fail("cannot write the key pair: " + openssl_error());
  SecretText private_pem(bio_text(private_bio.get()));
  (void)BIO_reset(private_bio.get());

  // The private half goes first; if it fails, no public file has been written.
  if (auto written = write_new_file(files.private_key, private_pem.get(), 0600); !written) return fail(written.error());
  if (auto written = write_new_file(files.public_key, bio_text(public_bio.get()), 0644); !written) {
    ::unlink(files.private_key.c_str());  // made a moment ago, by us: no half pair stays
    return fail(written.error());
  }
  return files;
}

Result<SigningKey> SigningKey::load(const std::string& path, std::string* warning) {
  // O_NONBLOCK lets a FIFO reach the S_ISREG test instead of hanging in open.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return fail_errno("cannot open the private key " + path + ": ");
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(path + " is not a key file");
  // 077 selects the group's and others' bits. Mode 0640 leaves 040, so the note says "mode 640";
  // loading goes on regardless.
  if (warning && (st.st_mode & 077))
    *warning = path + " can be read by other accounts (mode " + std::to_string((st.st_mode >> 6) & 7) +
               std::to_string((st.st_mode >> 3) & 7) + std::to_string(st.st_mode & 7) + "); chmod 600 it";
  fd.reset();
  auto text = read_text_file(path, 64 * 1024);
  if (!text) return fail(text.error());
  SecretText pem(std::move(*text));
  // The BIO reads pem's memory without copying it, so pem must outlive it; being declared first,
  // pem is destroyed last. The 64 KiB limit above keeps the size within int.
  Bio bio(BIO_new_mem_buf(pem.get().data(), static_cast<int>(pem.get().size())));
  // With no callback or password given, OpenSSL's default asks for a passphrase when the PEM is
  // encrypted.
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  if (!key) return fail(path + " is not a PEM private key: " + openssl_error());
  // Ownership is taken before the type check, so a key of the wrong type is freed on that return.
  SigningKey loaded(key);
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_ED25519)
    return fail(path + " is not an Ed25519 key (make one with pastelo-release keygen)");
  return loaded;
}

// A moved-from SigningKey holds a null key and is fit only for destruction.
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey::~SigningKey() = default;

Result<std::string> SigningKey::sign(std::string_view message) const {
  Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
  unsigned char signature[ED25519_SIGNATURE_BYTES];
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  std::size_t length = sizeof signature;
  // Ed25519 does its own hashing, so no digest is named, and it signs the whole message in one
  // call, not in pieces.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1)
    return fail("cannot sign: " + openssl_error());
  return base64::encode(std::string_view(reinterpret_cast<const char*>(signature), length));
}

std::string SigningKey::public_pem() const {
  Bio bio(BIO_new(BIO_s_mem()));
  // An empty string is the only sign of failure here; callers must test for it.
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), key_.get()) != 1) return {};
  return bio_text(bio.get());
}

Result<std::string> read_public_key(const std::string& path) {
  auto text = read_text_file(path, 16 * 1024);
  if (!text) return fail(text.error());
  // Looked for before the key is parsed, so that mixing up the two files gets its own message. The
  // phrase also matches "ENCRYPTED PRIVATE KEY".
  if (text->find("PRIVATE KEY") != std::string::npos)
    return fail(path + " holds a private key; give the public key (the .pub file)");
  // The app's own check tells whether the key is usable.
  auto probe = verify_release_signature(*text, "", std::nullopt);
  // The probe has an empty message and no signature, so only bad_key says something about the key
  // itself; any other outcome is ignored.
  if (!probe && probe.error().kind == SignatureProblem::bad_key) return fail(path + " is not a PEM Ed25519 public key");
  return text;
}

}  // namespace pastelo::release
