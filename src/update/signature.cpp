/*
 * Checks that a release image was signed by the configured key, and keeps the signatures of recent
 * offers until they are needed. remember_offer_signature stores a signature under its OfferKey;
 * check_release_signature looks it up with a key built from the answer, rebuilds the statement
 * from version, platform and the image's digest, and passes both to verify_release_signature. The
 * remembered offers are process-wide state under one mutex. Without a configured public key the
 * check succeeds at once.
 */
#include "update/signature.hpp"

#include <deque>
#include <memory>
#include <mutex>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "support/base64.hpp"
#include "support/log.hpp"
#include "support/owned.hpp"
#include "support/text.hpp"
#include "texts/user_texts.hpp"

namespace pastelo {

namespace {

// OpenSSL keeps failures in a per-thread queue; a stale entry would be read as the cause
// of the next TLS error on this thread.
struct ClearOpenSslErrors {
  ~ClearOpenSslErrors() { ERR_clear_error(); }
};

std::unexpected<Error> reject(SignatureProblem problem, std::string detail) { return fail(problem, std::move(detail)); }

// Offers of the last few checks; overlapping checks may each make one.
constexpr std::size_t REMEMBERED_OFFERS = 8;
std::mutex offers_mutex;
std::deque<std::pair<OfferKey, std::optional<std::string>>> offers;

}  // namespace

// The signature covers these exact bytes, the newline after the last field included, so a change
// here makes existing signatures fail.
std::string release_statement(std::string_view version, std::string_view platform, std::string_view sha256_hex) {
  std::string statement(RELEASE_STATEMENT_TAG);
  statement.append("\n").append(version).append("\n").append(platform).append("\n").append(sha256_hex).append("\n");
  return statement;
}

std::string_view reason_word(SignatureProblem problem) {
  switch (problem) {
    case SignatureProblem::missing: return "missing";
    case SignatureProblem::malformed: return "malformed";
    case SignatureProblem::invalid: return "invalid";
    case SignatureProblem::bad_key: return "bad_key";
  }
  return "invalid";
}

std::string_view error_kind_name(SignatureProblem problem) {
  switch (problem) {
    case SignatureProblem::missing: return "SignatureProblem::missing";
    case SignatureProblem::malformed: return "SignatureProblem::malformed";
    case SignatureProblem::invalid: return "SignatureProblem::invalid";
    case SignatureProblem::bad_key: return "SignatureProblem::bad_key";
  }
  return "SignatureProblem::?";
}

Status verify_release_signature(std::string_view public_key_pem, std::string_view statement,
                                const std::optional<std::string>& signature) {
  // Declared first so that it runs last, after the OpenSSL objects below are freed, on each way
  // out.
  ClearOpenSslErrors clear;
  Owned<BIO, BIO_free> bio(BIO_new_mem_buf(public_key_pem.data(), static_cast<int>(public_key_pem.size())));
  Owned<EVP_PKEY, EVP_PKEY_free> key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  // The key is judged before the signature: with a bad key, a missing signature is reported as
  // bad_key too.
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
    return reject(SignatureProblem::bad_key, "the public key is not a PEM Ed25519 public key");

  const std::string_view text = signature ? text::trim(*signature) : std::string_view{};
  if (text.empty()) return reject(SignatureProblem::missing, "no signature");
  const auto bytes = base64::decode(text);
  if (!bytes) return reject(SignatureProblem::malformed, "not standard base64 with padding");
  if (bytes->size() != ED25519_SIGNATURE_BYTES)
    return reject(SignatureProblem::malformed,
                  std::to_string(bytes->size()) + " bytes instead of " + std::to_string(ED25519_SIGNATURE_BYTES));

  Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
  // Ed25519 hashes internally, so no digest is named, and the whole statement goes through the
  // one-shot EVP_DigestVerify.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return reject(SignatureProblem::bad_key, "Ed25519 is unavailable");
  const int verified =
      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(),
                       reinterpret_cast<const unsigned char*>(statement.data()), statement.size());
  // 0 means a mismatch and a negative value another failure; anything but 1 is a refusal.
  if (verified != 1)
    return reject(SignatureProblem::invalid,
                  "does not verify with the public key (another key, version, "
                  "platform or image)");
  return {};
}

void remember_offer_signature(OfferKey offer, std::optional<std::string> signature) {
  std::lock_guard lock(offers_mutex);
  // Dropping an equal key first leaves one entry per offer, with the newest signature and at the
  // back; the ninth distinct offer pushes out the oldest. It must precede the move, since the
  // comparison reads `offer`.
  std::erase_if(offers, [&](const auto& entry) { return entry.first == offer; });
  offers.emplace_back(std::move(offer), std::move(signature));
  if (offers.size() > REMEMBERED_OFFERS) offers.pop_front();
}

// An offer that was forgotten and one remembered without a signature look alike here: both give
// nullopt, which verification refuses as missing.
std::optional<std::string> offer_signature(const OfferKey& offer) {
  std::lock_guard lock(offers_mutex);
  for (const auto& [key, signature] : offers)
    if (key == offer) return signature;
  return std::nullopt;
}

OfferKey offer_key(const CheckUpdateData& answer, const std::string& download_url) {
  return {answer.version.value_or(""), download_url, answer.file_hash.value_or("")};
}

Status check_release_signature(const UpdateSettings& settings, const CheckUpdateData& answer,
                               const std::string& download_url, const std::string& sha256_hex) {
  if (settings.release_public_key_pem.empty()) return {};
  const std::string version = answer.version.value_or("");
  // The statement takes the digest of the image itself, passed as sha256_hex; the one in the
  // answer serves only to find the offer.
  auto verified = verify_release_signature(settings.release_public_key_pem,
                                           release_statement(version, settings.platform, sha256_hex),
                                           offer_signature(offer_key(answer, download_url)));
  if (verified) return {};
  log::warn("Release signature rejected",
            {log::text("version", answer.version.value_or("unknown")), log::text("platform", settings.platform),
             log::word("reason",
                       reason_word(verified.error().kind.as<SignatureProblem>().value_or(SignatureProblem::invalid))),
             log::word("action", "rejected")});
  // The kind keeps the exact problem while the text is the one for the user.
  return fail(verified.error().kind, std::string(UPDATE_INFO_INCOMPLETE_TEXT.zh));
}

}  // namespace pastelo
