#pragma once
// Signed releases. The vendor signs, for each image, the release statement that binds the
// version, the platform and the image's SHA-256; a build with a public key
// (PASTELO_RELEASE_PUBLIC_KEY) installs only images whose statement that key signed.
//
//   statement = "pastelo-release-v1\n" VERSION "\n" PLATFORM "\n" SHA256 "\n"
//     VERSION: the manifest's `version` text as written; PLATFORM: "linux" or "macos";
//     SHA256: 64 lowercase hexadecimal digits of the image; UTF-8, no other bytes.
//   signature = Ed25519 (RFC 8032, no pre-hash) over the statement's bytes, written in the
//     manifest in standard base64 with padding: `signature` (Linux) and `signature_mac`.
#include <optional>
#include <string>
#include <string_view>

#include "ipc/records.hpp"
#include "shell/app_handle.hpp"
#include "support/result.hpp"

namespace pastelo {

inline constexpr std::string_view RELEASE_STATEMENT_TAG = "pastelo-release-v1";
inline constexpr std::size_t ED25519_SIGNATURE_BYTES = 64;

[[nodiscard]] std::string release_statement(std::string_view version, std::string_view platform,
                                            std::string_view sha256_hex);

// Why a signature was refused (the kind of the error); the word is the `reason` of the log
// line.
enum class SignatureProblem {
  missing,    // no signature, or a blank one
  malformed,  // not base64 of 64 bytes
  invalid,    // does not verify: another key, another statement, another image
  bad_key,    // the configured public key is not a PEM Ed25519 public key
};
std::string_view reason_word(SignatureProblem problem);
std::string_view error_kind_name(SignatureProblem problem);

// Checks `signature` (base64, blanks around it ignored) over `statement` with the PEM
// public key. A refusal's kind is its SignatureProblem; its text, English, is for tools and
// tests.
[[nodiscard]] Status verify_release_signature(std::string_view public_key_pem, std::string_view statement,
                                              const std::optional<std::string>& signature);

// The signature that came with an offer. The page's records carry no signature, so the
// check that makes an offer keeps it here, under the offer's version, URL and digest, for
// the update task that installs that very offer.
struct OfferKey {
  std::string version;
  std::string download_url;
  std::string file_hash;
  friend bool operator==(const OfferKey&, const OfferKey&) = default;
};
void remember_offer_signature(OfferKey offer, std::optional<std::string> signature);
[[nodiscard]] std::optional<std::string> offer_signature(const OfferKey& offer);
// The key of the offer in a check's answer.
OfferKey offer_key(const CheckUpdateData& answer, const std::string& download_url);

// The update task's step after the digest check: with a public key configured, the image
// whose SHA-256 is `sha256_hex` must carry the offer's valid signature. A refusal logs
// "Release signature rejected"; its kind is the SignatureProblem and its text
// UPDATE_INFO_INCOMPLETE_TEXT, as for a missing digest. Without a key, nothing is checked.
[[nodiscard]] Status check_release_signature(const UpdateSettings& settings, const CheckUpdateData& answer,
                                             const std::string& download_url, const std::string& sha256_hex);

}  // namespace pastelo
