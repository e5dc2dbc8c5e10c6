/*
 * Examines a release manifest with the app's own code and prints what the app would stumble over.
 * run_check settles the options, obtains the manifest from a server or a file, and passes each
 * update profile to check_platform, which judges the URL, digest and signature texts before it
 * fetches the image and compares them with it. Both report to one Findings object, whose count
 * decides the exit status. Unusable arguments end the run before anything is fetched, while most
 * faults in the manifest are collected so that one run shows several. Images that pass are listed
 * only when no problem was found.
 */
#include "check.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli.hpp"
#include "commands/links.hpp"
#include "files.hpp"
#include "keys.hpp"
#include "package.hpp"
#include "pastelo/build_settings.hpp"
#include "rules.hpp"
#include "shell/app_handle.hpp"
#include "support/base64.hpp"
#include "support/http_client.hpp"
#include "support/http_status.hpp"
#include "support/private_dir.hpp"
#include "support/semver.hpp"
#include "support/system_error.hpp"
#include "support/text.hpp"
#include "support/unique_fd.hpp"
#include "update/check.hpp"
#include "update/digest.hpp"
#include "update/download.hpp"
#include "update/download_url.hpp"
#include "update/manifest.hpp"
#include "update/signature.hpp"

namespace pastelo::release {

namespace {

constexpr std::string_view USAGE =
    R"(usage: pastelo-release check MANIFEST [--images DIR] [--origin URL] [--public-key FILE]

Reads MANIFEST (a file, or https://HOST/pastelo/update.json on a server) with the app's own
code and reports every problem the app would hit, one line each, naming the key. Then, for
each platform whose download URL is set, downloads the image over HTTPS (trusting
SSL_CERT_FILE when set) or reads it from DIR under the file name of its URL, and checks its
SHA-256, its signature (with --public-key) and, for linux, that it unpacks as the app
unpacks it. Exit status 1 when anything was found.
  --images DIR          read the images from DIR instead of downloading them
  --origin URL          the release server the app is built with (default: the server of an
                        https MANIFEST, else the one this tool was built with)
  --public-key FILE     the release public key the app is built with (keygen's .pub)
)";

constexpr OptionRule OPTIONS[] = {{"--images"}, {"--origin"}, {"--public-key"}};

// The app's download time-out: an image it could not fetch in time is a problem.
constexpr std::chrono::milliseconds DOWNLOAD_TIMEOUT{300000};

// Prints findings as they come up and counts the problems among them.
class Findings {
 public:
  void problem(std::string_view key, std::string_view text) {
    std::printf("%.*s: %.*s\n", static_cast<int>(key.size()), key.data(), static_cast<int>(text.size()), text.data());
    // Shows the problem at once even when output goes to a pipe, since a long download may follow.
    std::fflush(stdout);
    ++problems_;
  }
  // Leaves the count alone: a manifest that earns nothing but notes still passes.
  void note(std::string_view key, std::string_view text) {
    std::printf("note: %.*s: %.*s\n", static_cast<int>(key.size()), key.data(), static_cast<int>(text.size()),
                text.data());
  }
  int problems() const { return problems_; }

 private:
  int problems_ = 0;
};

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }
std::string prefix(const std::string& sha) { return sha.substr(0, 12) + "..."; }

// An image on disk with its hexadecimal digest. A downloaded one lies in check_platform's scratch
// folder, so the path is for use while that folder object lives.
struct Image {
  std::string path;
  std::string sha256;
};

// Downloads as the app does: HTTPS with verified certificates, a status of 2xx and a
// Content-Length, streamed to a private folder with its digest taken on the way.
Result<Image> download_image(const std::string& url, const PrivateDir& folder) {
  auto client = http::Client::create({DOWNLOAD_TIMEOUT, HttpSettings{}});
  if (!client) return fail("cannot download: ", client.error());
  Image image{folder.path() + "/" + file_name_from_url(url), {}};
  UniqueFd file;
  Sha256 sha;
  std::optional<Progress> progress;
  // Runs before the first chunk and prepares what on_chunk uses without checking: the open file
  // and the progress display. Returning a failure here refuses the download before any of the body
  // is stored.
  auto on_head = [&](const http::ResponseHead& head) -> Status {
    if (!head.is_success()) return fail("the server answers " + http::status_text(head.status));
    if (!head.content_length) return fail("the server sends no Content-Length; the app refuses such a download");
    // O_EXCL and O_NOFOLLOW insist on a new file, so nothing already at that name, link or file,
    // is written through.
    file.reset(::open(image.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return fail_errno("cannot store the download: ");
    progress.emplace("downloading " + file_name_from_url(url), *head.content_length);
    return {};
  };
  auto on_chunk = [&](std::string_view chunk) -> Status {
    // Each chunk is hashed only once it is written, so the digest describes the bytes on disk and
    // no second read is needed.
    if (auto written = file.write_all(chunk); !written) return fail("cannot store the download: ", written.error());
    sha.update(chunk);
    progress->advance(chunk.size());
    return {};
  };
  if (auto got = client->get(url, on_head, on_chunk); !got) {
    const auto& failure = got.error();
    // Failures of the transfer get a prefix saying how far it came. Refusals carry the text of the
    // two callbacks above, which is already a full message.
    switch (failure.stage) {
      case http::FailureStage::request: return fail("cannot download: ", failure.error);
      case http::FailureStage::body: return fail("the download broke off: ", failure.error);
      case http::FailureStage::head_refused:
      case http::FailureStage::chunk_refused: return fail(failure.error);
    }
  }
  if (progress) progress->finish();
  // Some file systems report a failed write only on close, so the image does not count as stored
  // before this succeeds.
  if (auto closed = file.close(); !closed) return fail("cannot store the download: ", closed.error());
  auto digest = sha.hex_digest();
  if (!digest) return fail(digest.error());
  image.sha256 = std::move(*digest);
  return image;
}

// The settled command line. Without images_dir images are downloaded; without public_pem a
// signature is checked for its form but not verified. public_key_file serves only to name the key
// in messages.
struct Options {
  std::string origin;
  std::optional<std::string> images_dir;
  std::optional<std::string> public_pem;
  std::string public_key_file;
};

// One profile's keys, image and signature.
void check_platform(const UpdateProfile& profile, const UpdateConfig& manifest, const Options& options,
                    Findings& findings, std::vector<std::string>& verified) {
  const std::string_view platform = profile.name;
  const ManifestKeys& keys = profile.keys;
  // The manifest must hold an entry for every profile name passed in; the result is dereferenced
  // straight away.
  const PlatformRelease part = *manifest.release(platform);
  const std::string url_key(keys.download_url), hash_key(keys.file_hash), signature_key(keys.signature);
  // Just a note, because a release may leave out a platform. run_check makes it a problem when the
  // URLs of all platforms are empty.
  if (part.download_url.empty()) {
    findings.note(url_key, "empty: " + std::string(platform) + " apps get no update from this manifest");
    return;
  }
  // Ends the platform here, so nothing is downloaded from an address the app would turn down.
  if (!is_allowed_download_url(part.download_url, options.origin)) {
    findings.problem(url_key, in_quotes(part.download_url) + " is not an https URL under " + options.origin +
                                  "/; the app ends its check with \"Update download URL is not allowed\"");
    return;
  }
  const std::string url(text::trim(part.download_url));
  // A missing digest and a blank one both become an empty view and are reported alike. The view
  // points into `part`, which lives until the function returns.
  const std::string_view hash_text = part.file_hash ? text::trim(*part.file_hash) : std::string_view{};
  std::optional<std::string> expected;
  // A bad digest does not end the check: the image is still fetched, so that its signature and
  // contents are judged in the same run. `expected` then stays empty and keeps the image off the
  // verified list.
  if (hash_text.empty()) {
    findings.problem(hash_key, "missing; the app refuses an image without a SHA-256 digest");
  } else if (auto normalized = normalize_expected_hash(hash_text); !normalized) {
    findings.problem(hash_key, in_quotes(hash_text) +
                                   " is not a SHA-256 digest (64 hexadecimal digits, optionally after "
                                   "\"sha256:\"); the app refuses the image");
  } else {
    expected = std::move(*normalized);
  }
  const std::string_view signature_text = part.signature ? text::trim(*part.signature) : std::string_view{};
  // Becomes true only for a signature that decodes to 64 bytes when a key was given to verify it
  // with. With no signature and no key there is nothing to report.
  bool signature_usable = false;
  if (signature_text.empty()) {
    if (options.public_pem)
      findings.problem(signature_key, "missing; an app built with the release key refuses the image");
  } else if (auto bytes = base64::decode(signature_text); !bytes || bytes->size() != ED25519_SIGNATURE_BYTES) {
    findings.problem(signature_key,
                     "not base64 of a 64-byte Ed25519 signature; an app built with a release key "
                     "refuses the image");
  } else if (!options.public_pem) {
    findings.note(signature_key, "present but not verified (give --public-key)");
  } else {
    signature_usable = true;
  }

  // Needed with --images too, since trying the image below works in this folder.
  auto scratch = PrivateDir::create(download_directory(), "pastelo-release-check-");
  if (!scratch) {
    findings.problem(url_key, "cannot make a scratch folder: " + scratch.error().text);
    return;
  }
  // Begins as a failure because a Result needs a value or an error; one of the two branches below
  // replaces it.
  Result<Image> image = fail("");
  if (options.images_dir) {
    // A URL ending in /pastelo/Pastelo-0.2.0.dmg with --images out is looked up as
    // out/Pastelo-0.2.0.dmg.
    const std::string path = *options.images_dir + "/" + file_name_from_url(url);
    struct stat st {};
    // stat follows links, so a link to a regular file will do, while a folder of that name will
    // not.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      findings.problem(url_key, "no image " + path + " for " + in_quotes(url));
      return;
    }
    auto sha = hash_image(path);
    image = sha ? Result<Image>(Image{path, *sha}) : Result<Image>(fail(sha.error()));
  } else {
    image = download_image(url, *scratch);
  }
  if (!image) {
    findings.problem(url_key, in_quotes(url) + ": " + image.error().text);
    return;
  }
  bool good = expected.has_value();
  // Skipped without a usable digest, for which a problem was already reported.
  if (expected && *expected != image->sha256) {
    findings.problem(hash_key, "does not match the image: the manifest states " + prefix(*expected) +
                                   ", the image has " + prefix(image->sha256) + "; the app refuses it");
    good = false;
  }
  if (signature_usable) {
    // The signed statement joins version, platform and digest, so a signature made for another
    // version or platform fails even on the same image. The digest is the one taken from the
    // image, not the manifest's, so a wrong file_hash does not by itself spoil this check.
    auto verified = verify_release_signature(
        *options.public_pem, release_statement(manifest.version, platform, image->sha256), part.signature);
    if (!verified) {
      findings.problem(signature_key, "does not verify with " + options.public_key_file + " for version " +
                                          in_quotes(manifest.version) + ", platform " + std::string(platform) +
                                          " and this image; the app refuses it");
      good = false;
    }
  } else if (options.public_pem) {
    // A key was given but the signature is missing or malformed. That problem is already printed;
    // this only keeps the image from being listed as verified.
    good = false;
  }
  // Profiles without a try_image function skip this step.
  if (profile.try_image) {
    if (auto tried = tries_in_the_app(profile.try_image, image->path, scratch->path()); !tried) {
      findings.problem(url_key, tried.error().text);
      good = false;
    }
  }
  if (good)
    verified.push_back(std::string(platform) + " image " + prefix(image->sha256) +
                       (signature_usable ? " (digest and signature)" : " (digest)"));
}

}  // namespace

int run_check(std::span<const std::string> args) {
  static constexpr Subcommand command{"check", USAGE, OPTIONS, 1, {}};
  auto parsed = read_command_line(command, args);
  if (!parsed) return parsed.error();
  const std::string manifest_arg = parsed->positional[0];
  Findings findings;
  Options options;

  // Any scheme makes the argument a server address, so one other than https is refused as wrong
  // usage instead of being looked for as a file.
  const bool from_server = manifest_arg.find("://") != std::string::npos;
  std::optional<std::string> server_origin;
  if (from_server) {
    if (!manifest_arg.starts_with("https://") || !manifest_arg.ends_with(MANIFEST_PATH)) {
      report_error(command.name, "the app reads https://HOST" + std::string(MANIFEST_PATH) + ", not " + manifest_arg);
      return EXIT_USAGE;
    }
    // What remains is scheme and host without a trailing slash, the form used for origins here.
    server_origin = manifest_arg.substr(0, manifest_arg.size() - MANIFEST_PATH.size());
  }
  // The first of these that is present wins: --origin, the manifest's server, the built-in origin.
  // The check below applies to whichever it is.
  options.origin =
      parsed->value("--origin").value_or(server_origin.value_or(std::string(build::release_server_origin)));
  if (auto usable = check_origin(options.origin); !usable) {
    report_error(command.name, usable.error().text);
    return EXIT_PROBLEMS;
  }
  if (auto dir = parsed->value("--images")) {
    struct stat st {};
    // Tested up front, so a mistyped folder gives one error instead of a missing image for each
    // platform.
    if (::stat(dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      report_error(command.name, "--images " + *dir + " is not a folder");
      return EXIT_PROBLEMS;
    }
    options.images_dir = *dir;
  }
  if (auto key_file = parsed->value("--public-key")) {
    auto pem = read_public_key(*key_file);
    if (!pem) {
      report_error(command.name, pem.error().text);
      return EXIT_PROBLEMS;
    }
    options.public_pem = std::move(*pem);
    options.public_key_file = *key_file;
  }

  Result<UpdateConfig> manifest = fail("");
  if (from_server) {
    // A mismatch is reported but does not stop the run: the manifest is fetched from the server
    // named in the argument, while its URLs are judged against options.origin.
    if (*server_origin != options.origin)
      findings.problem("update.json", "the app of " + options.origin + " reads " + options.origin +
                                          std::string(MANIFEST_PATH) + ", not " + manifest_arg);
    UpdateSettings settings;
    settings.release_server_origin = *server_origin;
    manifest = fetch_update_config(settings);  // the app's fetch: its time-out, size cap and reader
    if (!manifest) findings.problem("update.json", manifest.error().text);
  } else {
    // The app's own size cap, so a file too large for the app fails here as well.
    auto text = read_text_file(manifest_arg, MAX_MANIFEST_BYTES);
    if (!text) {
      findings.problem("update.json",
                       text.error().text + " (the app reads at most " + std::to_string(MAX_MANIFEST_BYTES) + " bytes)");
    } else {
      manifest = parse_update_config(*text);
      if (!manifest) findings.problem("update.json", "the app cannot read it: " + manifest.error().text);
    }
  }
  // Each failing branch above has reported its reason, so the count printed here is at least 1.
  if (!manifest) {
    std::printf("%d problem(s)\n", findings.problems());
    return EXIT_PROBLEMS;
  }

  if (auto version = parse_semver(manifest->version); !version)
    findings.problem("version", in_quotes(manifest->version) + " is not strict semantic versioning (" +
                                    version.error().text +
                                    "); the app offers it only when forced, and never sees it installed");
  std::vector<std::string> verified;
  for (const auto& profile : update_profiles()) check_platform(profile, *manifest, options, findings, verified);
  // The single-platform case is only a note, so this is what makes a manifest that updates nobody
  // fail. The problem is filed under the first profile's URL key.
  if (std::all_of(manifest->releases.begin(), manifest->releases.end(),
                  [](const PlatformRelease& release) { return release.download_url.empty(); }))
    findings.problem(update_profiles().front().keys.download_url,
                     std::string(update_profiles().size() == 2 ? "both" : "all") +
                         " download URLs are empty; no app can update from this manifest");

  if (manifest->announcement && manifest->announcement->link_url) {
    const std::string_view link = text::trim(*manifest->announcement->link_url);
    // The link may point to the release server in force for this run or to either of two built-in
    // sites; a blank link is passed over.
    const std::array<std::string_view, 3> origins = {options.origin, build::vendor_site_origin,
                                                     build::product_page_origin};
    if (!link.empty() && !is_allowed_url(link, origins))
      findings.problem("announcement.link_url",
                       in_quotes(link) + " is not on one of the vendor's sites; the app will not open it");
  }

  if (findings.problems() > 0) {
    std::printf("%d problem(s)\n", findings.problems());
    return EXIT_PROBLEMS;
  }
  std::printf("OK: version %s%s\n", manifest->version.c_str(), manifest->force ? " (forced)" : "");
  // One line per image that passed; platforms with an empty URL have none.
  for (const auto& line : verified) std::printf("  %s\n", line.c_str());
  return EXIT_OK;
}

}  // namespace pastelo::release
