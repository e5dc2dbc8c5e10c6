/*
 * Writes a new update.json, with an install.sh when there is a Linux image, or adds signatures to
 * an existing one. Both commands gather Image records, hash each image and, given a key, sign the
 * statement made of version, platform and digest. The manifest goes to a ReplacementFile's
 * temporary path, is read back there with the app's parser, and is committed only if it says what
 * was meant. Problems go through Refusals, which lets one run report several before the command
 * ends with status 1. The profiles from update_profiles() decide the platforms and the names of
 * their keys.
 */
#include "manifest_writer.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli.hpp"
#include "files.hpp"
#include "install_script.hpp"
#include "keys.hpp"
#include "pastelo/build_settings.hpp"
#include "rules.hpp"
#include "support/semver.hpp"
#include "support/text.hpp"
#include "update/digest.hpp"
#include "update/download.hpp"
#include "update/download_url.hpp"
#include "update/manifest.hpp"
#include "update/signature.hpp"

namespace pastelo::release {

namespace {

using nlohmann::ordered_json;

// The changelog and the announcement both end up inside the manifest, so neither input may be
// larger than the manifest itself. Their sum is not limited here; run_manifest measures the
// finished text.
constexpr std::size_t MAX_INPUT_BYTES = MAX_MANIFEST_BYTES;
constexpr std::array<std::string_view, 4> ANNOUNCEMENT_KEYS = {"text", "detail", "link_text", "link_url"};

constexpr std::string_view MANIFEST_USAGE =
    R"(usage: pastelo-release manifest --version V --changelog FILE [--force] --origin URL
         --image PLATFORM=FILE... [--key PRIVATE_KEY]
         [--announcement FILE | --no-announcement] [--existing update.json] -o update.json

Writes update.json for the images given, as the app reads it:
  --version V           the release's version, strict semantic versioning (1.2.0, not v1.2.0)
  --changelog FILE      UTF-8 text, one change-list entry per line; blank lines are skipped
  --force               the update is mandatory
  --origin URL          the release server, https://host[:port] without a path; each image is
                        published as ORIGIN/pastelo/<its file name>
  --image PLATFORM=FILE an image and the platform it is for: linux (download_url, file_hash,
                        signature) or macos (download_url_mac, file_hash_mac, signature_mac);
                        once per platform. A platform without one gets an empty URL.
  --key PRIVATE_KEY     sign each image's release statement with this Ed25519 key (keygen)
  --announcement FILE   a JSON object {"text", "detail", "link_text", "link_url"} to announce
  --no-announcement     write no announcement
  --existing FILE       keep the announcement of this manifest (default: of the output file,
                        when it exists)
  -o, --output FILE     where to write; replaced only once the new manifest reads back

With a linux image it also writes install.sh beside FILE: the first-install script for this
release (curl -fsSL ORIGIN/pastelo/install.sh | sh), with the version, the image's URL,
SHA-256, architecture and signature, and the vendor's public key (of --key, else the one
this tool was built with) written into it. Publish it beside update.json.
)";

constexpr std::string_view SIGN_USAGE = R"(usage: pastelo-release sign MANIFEST --key PRIVATE_KEY --images DIR

Signs the release statement of each image MANIFEST names (its version, the platform and the
image's SHA-256) and writes the signatures into MANIFEST (signature for linux, signature_mac
for macos), keeping every other key and its order. Each image is read from DIR under the
file name of its URL and must have the SHA-256 the manifest states.
  --key PRIVATE_KEY     the Ed25519 private key (keygen)
  --images DIR          the folder holding the images
)";

constexpr OptionRule MANIFEST_OPTIONS[] = {
    {"--version"}, {"--changelog"},    {"--force", false},           {"--origin"},   {"--image", true, true},
    {"--key"},     {"--announcement"}, {"--no-announcement", false}, {"--existing"}, {"-o", true, false, "--output"},
};
constexpr std::string_view MANIFEST_REQUIRED[] = {"--version", "--changelog", "--origin", "--image", "-o"};
constexpr OptionRule SIGN_OPTIONS[] = {{"--key"}, {"--images"}};
constexpr std::string_view SIGN_REQUIRED[] = {"--key", "--images"};

// One line per refusal; the command ends with status 1 when any was written.
class Refusals {
 public:
  explicit Refusals(std::string_view command) : command_(command) {}
  void add(std::string_view text) {
    report_error(command_, text);
    ++count_;
  }
  bool any() const { return count_ > 0; }

 private:
  // A view, not a copy: both commands pass the name of a static Subcommand, which outlives this
  // object.
  std::string_view command_;
  int count_ = 0;
};

// Gives the non-blank lines, trimmed, in file order; an empty file gives an empty list and no
// error. The UTF-8 test comes first because the JSON library throws when it dumps a string that is
// not valid UTF-8, and here it can still be a plain refusal.
Result<std::vector<std::string>> read_changelog(const std::string& path) {
  auto text = read_text_file(path, MAX_INPUT_BYTES);
  if (!text) return fail("changelog: ", text.error());
  if (!text::is_valid_utf8(*text)) return fail("changelog: " + path + " is not UTF-8 text");
  std::vector<std::string> entries;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = text::trim(rest.substr(0, end));
    // The last line may lack a newline. Without the npos case, end + 1 would wrap to 0 and the
    // loop would take the same line for ever. A newline at the very end gives substr(size), which
    // is valid and empty.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.empty()) entries.emplace_back(line);
  }
  return entries;
}

// The announcement as the app reads it: its own reader over a manifest that carries it.
Result<UpdateAnnouncement> read_announcement_file(const std::string& path) {
  auto text = read_text_file(path, MAX_INPUT_BYTES);
  if (!text) return fail("announcement: ", text.error());
  ordered_json value;
  try {
    value = ordered_json::parse(*text);
  } catch (const ordered_json::exception& e) {
    return fail("announcement: " + path + " is not JSON: " + e.what());
  }
  if (!value.is_object()) return fail("announcement: " + path + " must hold a JSON object");
  for (const auto& [key, _] : value.items())
    if (std::find(ANNOUNCEMENT_KEYS.begin(), ANNOUNCEMENT_KEYS.end(), key) == ANNOUNCEMENT_KEYS.end())
      return fail("announcement: unknown key `" + key + "` in " + path +
                  " (the app reads text, detail, link_text, "
                  "link_url)");
  // The smallest manifest around the announcement: the fixed values are there to satisfy the
  // parser, so that an error it reports comes from the announcement.
  ordered_json probe = {{"version", "0.0.0"}, {"force", false},         {"changelog", ordered_json::array()},
                        {"download_url", ""}, {"download_url_mac", ""}, {"announcement", value}};
  auto read = parse_update_config(probe.dump());
  if (!read) return fail("announcement: " + path + ": ", read.error());
  if (!read->announcement) return fail("announcement: " + path + " holds null");
  return *read->announcement;
}

// The announcement of an earlier manifest, kept across releases.
Result<std::optional<UpdateAnnouncement>> read_kept_announcement(const std::string& path) {
  auto text = read_text_file(path, MAX_INPUT_BYTES);
  if (!text) return fail("cannot keep the announcement: ", text.error());
  auto manifest = parse_update_config(*text);
  if (!manifest)
    return fail("cannot keep the announcement of " + path + ", which the app would not read (" + manifest.error().text +
                "); give --announcement FILE or --no-announcement");
  return manifest->announcement;
}

// An absent optional is left out, not written as null, while a present but empty one is written.
// ordered_json keeps the keys in the order of these lines.
ordered_json announcement_json(const UpdateAnnouncement& a) {
  ordered_json out = {{"text", a.text}};
  if (a.detail) out["detail"] = *a.detail;
  if (a.link_text) out["link_text"] = *a.link_text;
  if (a.link_url) out["link_url"] = *a.link_url;
  return out;
}

// Filled in stages: run_manifest takes platform and path from the command line and adds url,
// sha256 and signature as checks pass; run_sign starts from the manifest and stores an Image only
// once it is signed. No signature means unsigned.
struct Image {
  std::string platform;
  std::string path;
  std::string url;
  std::string sha256;
  std::optional<std::string> signature;
};

// A rewritten file keeps the mode of the one it replaces.
mode_t existing_mode(const std::string& path, mode_t fallback) {
  struct stat st {};
  // 0777 keeps the permission bits and drops the file type and the set-id and sticky bits: 0100664
  // becomes 0664. A path that cannot be examined, as on a first release, gives the fallback.
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : fallback;
}

// Reads the written file back with the app's reader and checks it says what was meant:
// every URL as meant (and under `origin` unless it is empty), every digest usable and
// equal, every signature valid.
Status read_back(const std::string& path, const std::string& origin, const std::vector<Image>& images,
                 const std::optional<std::string>& public_pem, const std::string& version) {
  // The path given is the temporary file's, so a failure here leaves the published manifest as it
  // was.
  auto text = read_text_file(path, MAX_MANIFEST_BYTES);
  if (!text) return fail("the written manifest does not read back: ", text.error());
  auto manifest = parse_update_config(*text);
  if (!manifest) return fail("the written manifest does not read back: ", manifest.error());
  if (manifest->version != version || !parse_semver(manifest->version))
    return fail("the written manifest does not read back: its version differs");
  for (const auto& image : images) {
    const PlatformRelease* part = manifest->release(image.platform);
    if (!part || part->download_url != image.url ||
        (!origin.empty() && !is_allowed_download_url(part->download_url, origin)))
      return fail("the written manifest does not read back: the " + image.platform + " URL differs");
    auto hash = part->file_hash ? normalize_expected_hash(*part->file_hash) : Result<std::string>(fail("absent"));
    if (!hash || *hash != image.sha256)
      return fail("the written manifest does not read back: the " + image.platform + " digest differs");
    if (public_pem) {
      // The statement is rebuilt from the values that were meant, not from the file, so a
      // signature made for another version, platform or digest fails here. Without a public key,
      // as for an unsigned manifest, signatures are not looked at.
      auto verified = verify_release_signature(*public_pem, release_statement(version, image.platform, image.sha256),
                                               part->signature);
      if (!verified)
        return fail("the written manifest does not read back: the " + image.platform +
                    " signature does not verify: " + verified.error().text);
    }
  }
  return {};
}

std::string digest_prefix(const std::string& sha) { return sha.substr(0, 12); }

}  // namespace

// Works in stages. Errors of form in the arguments return EXIT_USAGE at once. Then the inputs are
// checked without stopping at the first problem, next the images are hashed and signed, and last
// the files are written and committed; a refusal in one stage keeps the later ones from running.
int run_manifest(std::span<const std::string> args) {
  static constexpr Subcommand command{"manifest", MANIFEST_USAGE, MANIFEST_OPTIONS, 0, MANIFEST_REQUIRED};
  auto parsed = read_command_line(command, args);
  if (!parsed) return parsed.error();
  const Arguments& a = *parsed;
  if (a.has("--announcement") && a.has("--no-announcement")) {
    report_error(command.name, "--announcement and --no-announcement exclude each other");
    return EXIT_USAGE;
  }
  // PLATFORM=FILE, each platform once: a matter of the command line.
  std::vector<Image> images;
  for (const auto& item : a.all("--image")) {
    // Split at the first =, so the path may hold more of them: linux=out/a=b.tar gives linux and
    // out/a=b.tar. An empty side, as in =file or linux=, is a usage error.
    const auto equals = item.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == item.size()) {
      report_error(command.name, "--image takes PLATFORM=FILE, not \"" + item + "\"");
      return EXIT_USAGE;
    }
    images.push_back({item.substr(0, equals), item.substr(equals + 1)});
  }

  Refusals refusals(command.name);
  const std::string version = *a.value("--version");
  const std::string origin = *a.value("--origin");
  const std::string output = *a.value("-o");
  if (auto parsed_version = parse_semver(version); !parsed_version)
    refusals.add("version \"" + version + "\" is not strict semantic versioning (" + parsed_version.error().text +
                 "); the app would never offer it unless forced");
  if (auto usable = check_origin(origin); !usable) refusals.add(usable.error().text);
  std::map<std::string, int> seen;
  for (auto& image : images) {
    if (!find_update_profile(image.platform)) {
      refusals.add("unknown platform \"" + image.platform + "\" in --image (" + update_profile_names() + ")");
      continue;
    }
    // Equal to 2, not above 1, so an image given three times is reported once. A double must be
    // refused because image_for returns the first match and the manifest has one set of keys per
    // platform.
    if (++seen[image.platform] == 2) refusals.add("--image gives the " + image.platform + " image twice");
    struct stat st {};
    if (::stat(image.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      refusals.add("the " + image.platform + " image " + image.path + " is not a file");
      continue;
    }
    const std::string name = name_of(image.path);
    if (auto usable = check_image_name(name); !usable) refusals.add(usable.error().text);
    image.url = download_url_for(origin, name);
  }
  auto changelog = read_changelog(*a.value("--changelog"));
  if (!changelog) refusals.add(changelog.error().text);

  // The sources in order: --announcement, then none for --no-announcement, then the manifest of
  // --existing, then the output file if there is one.
  std::optional<UpdateAnnouncement> announcement;
  if (auto file = a.value("--announcement")) {
    auto read = read_announcement_file(*file);
    if (!read)
      refusals.add(read.error().text);
    else
      announcement = std::move(*read);
  } else if (!a.has("--no-announcement")) {
    struct stat st {};
    const auto existing = a.value("--existing");
    // A file named by --existing is read without looking for it first, so a wrong path is a
    // refusal. The output is a mere default: when it does not exist, the release simply has no
    // announcement.
    if (existing || ::stat(output.c_str(), &st) == 0) {
      auto kept = read_kept_announcement(existing.value_or(output));
      if (!kept)
        refusals.add(kept.error().text);
      else
        announcement = std::move(*kept);
    }
  }

  std::optional<SigningKey> key;
  if (auto key_file = a.value("--key")) {
    std::string warning;
    auto loaded = SigningKey::load(*key_file, &warning);
    if (!warning.empty()) report_warning(command.name, warning);
    if (!loaded)
      refusals.add(loaded.error().text);
    else
      key.emplace(std::move(*loaded));
  }
  // The loop below relies on this exit: from here each image has a known platform, an existing
  // file and a URL, and the changelog can be dereferenced.
  if (refusals.any()) return EXIT_PROBLEMS;

  for (auto& image : images) {
    if (!is_allowed_download_url(image.url, origin)) {
      refusals.add("the URL " + image.url + " is outside " + origin + "/");
      continue;
    }
    auto sha = hash_image(image.path);
    if (!sha) {
      refusals.add(sha.error().text);
      continue;
    }
    image.sha256 = std::move(*sha);
    if (key) {
      // The statement holds the digest, so the image has to be hashed first. A change to the
      // version, the platform or the image's bytes calls for a new signature.
      auto signature = key->sign(release_statement(version, image.platform, image.sha256));
      if (!signature)
        refusals.add(signature.error().text);
      else
        image.signature = std::move(*signature);
    }
  }
  if (refusals.any()) return EXIT_PROBLEMS;

  // Returns a pointer into images, so the vector must not grow or be reordered from here on.
  // nullptr means that no image was given for the platform.
  auto image_for = [&](std::string_view platform) -> const Image* {
    for (const auto& image : images)
      if (image.platform == platform) return &image;
    return nullptr;
  };
  // All URLs, then all digests, then all signatures, in the profiles' order.
  ordered_json manifest = {{"version", version}, {"force", a.has("--force")}, {"changelog", *changelog}};
  for (const auto& profile : update_profiles()) {
    const Image* image = image_for(profile.name);
    // A required URL key is written as an empty string when there is no image; an optional one is
    // left out. Such a platform gets no digest or signature key from the loops that follow.
    if (image || profile.keys.url_required) manifest[std::string(profile.keys.download_url)] = image ? image->url : "";
  }
  for (const auto& profile : update_profiles())
    if (const Image* image = image_for(profile.name)) manifest[std::string(profile.keys.file_hash)] = image->sha256;
  for (const auto& profile : update_profiles())
    if (const Image* image = image_for(profile.name); image && image->signature)
      manifest[std::string(profile.keys.signature)] = *image->signature;
  if (announcement) manifest["announcement"] = announcement_json(*announcement);
  const std::string text = manifest.dump(2) + "\n";
  if (text.size() > MAX_MANIFEST_BYTES) {
    refusals.add("the manifest would be " + std::to_string(text.size()) + " bytes; the app reads at most " +
                 std::to_string(MAX_MANIFEST_BYTES));
    return EXIT_PROBLEMS;
  }

  // install.sh for the Linux image, beside the manifest, written only once all is known.
  const Image* linux_image = image_for("linux");
  // Declared out here because the script is written to its temporary file before the manifest but
  // committed after it.
  std::optional<ReplacementFile> script;
  const std::string script_path = folder_of(output) + "/install.sh";
  // An image without a program users could run gets none (the manifest is still wanted).
  auto arch = linux_image ? image_architecture(linux_image->path) : Result<std::string>(fail(""));
  if (linux_image && !arch) report_warning(command.name, "install.sh not written: " + arch.error().text);
  if (linux_image && arch) {
    // The public key in the facts has to fit the signature beside it: it is the signing key's own
    // half when there is one, else the key built into this tool.
    InstallScriptFacts facts{version, origin, linux_image->url, linux_image->sha256, *arch,
                             linux_image->signature.value_or(""),
                             key ? key->public_pem() : std::string(build::release_public_key_pem)};
    auto written_script = ReplacementFile::write(script_path, install_script(facts), existing_mode(script_path, 0644));
    if (!written_script) {
      refusals.add(written_script.error().text);
      return EXIT_PROBLEMS;
    }
    script.emplace(std::move(*written_script));
  }

  auto written = ReplacementFile::write(output, text, existing_mode(output, 0644));
  if (!written) {
    refusals.add(written.error().text);
    return EXIT_PROBLEMS;
  }
  const std::optional<std::string> public_pem = key ? std::optional(key->public_pem()) : std::nullopt;
  if (auto back = read_back(written->temporary_path(), origin, images, public_pem, version); !back) {
    refusals.add(back.error().text);
    return EXIT_PROBLEMS;
  }
  // The manifest goes first and the script second, as two separate replacements. If the second one
  // fails, the command ends with status 1 although update.json is already the new one.
  if (auto committed = written->commit(); !committed) {
    refusals.add(committed.error().text);
    return EXIT_PROBLEMS;
  }
  if (script) {
    if (auto committed = script->commit(); !committed) {
      refusals.add(committed.error().text);
      return EXIT_PROBLEMS;
    }
  }

  std::printf("OK: wrote %s: version %s%s\n", output.c_str(), version.c_str(), a.has("--force") ? " (forced)" : "");
  for (const auto& profile : update_profiles()) {
    const std::string_view platform = profile.name;
    const Image* image = image_for(platform);
    if (!image) {
      std::printf("  %.*s: no image (empty URL)\n", static_cast<int>(platform.size()), platform.data());
      continue;
    }
    std::printf("  %s: %s sha256 %s...%s\n", image->platform.c_str(), image->url.c_str(),
                digest_prefix(image->sha256).c_str(), image->signature ? " signed" : " unsigned");
  }
  std::printf("  announcement: %s\n", announcement ? "yes" : "none");
  if (script) std::printf("  install.sh: %s\n", script_path.c_str());
  if (origin != build::release_server_origin)
    report_warning(command.name, "the origin " + origin + " is not this build's release server (" +
                                     std::string(build::release_server_origin) +
                                     "); only apps built with --origin's server take this manifest");
  return EXIT_OK;
}

// Errors in the manifest, its version or the key end the command at once, as the images cannot be
// judged without them; problems of single images are gathered so that one run shows them together.
int run_sign(std::span<const std::string> args) {
  static constexpr Subcommand command{"sign", SIGN_USAGE, SIGN_OPTIONS, 1, SIGN_REQUIRED};
  auto parsed = read_command_line(command, args);
  if (!parsed) return parsed.error();
  const std::string manifest_path = parsed->positional[0];
  const std::string images_dir = *parsed->value("--images");
  Refusals refusals(command.name);

  // The raw text is kept because it is parsed twice: by the app's reader for the facts to sign,
  // and later as plain JSON so that keys the reader does not know survive the rewrite.
  auto text = read_text_file(manifest_path, MAX_MANIFEST_BYTES);
  if (!text) {
    refusals.add(text.error().text);
    return EXIT_PROBLEMS;
  }
  auto manifest = parse_update_config(*text);
  if (!manifest) {
    refusals.add(manifest_path + ": the app would not read it: " + manifest.error().text);
    return EXIT_PROBLEMS;
  }
  if (auto version = parse_semver(manifest->version); !version) {
    refusals.add("version \"" + manifest->version + "\" is not strict semantic versioning (" + version.error().text +
                 "); the app would never offer it unless forced");
    return EXIT_PROBLEMS;
  }
  std::string warning;
  auto key = SigningKey::load(*parsed->value("--key"), &warning);
  if (!warning.empty()) report_warning(command.name, warning);
  if (!key) {
    refusals.add(key.error().text);
    return EXIT_PROBLEMS;
  }

  std::vector<Image> images;
  for (const auto& profile : update_profiles()) {
    const std::string_view platform = profile.name;
    const PlatformRelease* part = manifest->release(platform);
    const ManifestKeys* keys = &profile.keys;
    if (part->download_url.empty()) continue;
    // The URL is trimmed only to find the file name; url keeps the manifest's exact text, because
    // read_back compares it with what was written.
    Image image{std::string(platform), images_dir + "/" + file_name_from_url(text::trim(part->download_url)),
                part->download_url};
    auto expected = part->file_hash ? normalize_expected_hash(*part->file_hash) : Result<std::string>(fail(""));
    // A signature covers the digest, so a manifest without a usable one has nothing to sign
    // against; hashing the local file alone would not show that it is the published image.
    if (!expected) {
      refusals.add(std::string(keys->file_hash) + ": " + (part->file_hash ? "not a usable SHA-256" : "missing") +
                   "; sign only what the manifest pins");
      continue;
    }
    auto sha = hash_image(image.path);
    if (!sha) {
      refusals.add(std::string(keys->download_url) + ": " + sha.error().text);
      continue;
    }
    if (*sha != *expected) {
      refusals.add(std::string(keys->file_hash) + ": " + image.path + " has SHA-256 " + digest_prefix(*sha) +
                   "..., the manifest states " + digest_prefix(*expected) + "...");
      continue;
    }
    image.sha256 = std::move(*sha);
    auto signature = key->sign(release_statement(manifest->version, image.platform, image.sha256));
    if (!signature) {
      refusals.add(signature.error().text);
      continue;
    }
    image.signature = std::move(*signature);
    images.push_back(std::move(image));
  }
  if (refusals.any()) return EXIT_PROBLEMS;
  if (images.empty()) {
    refusals.add(manifest_path + " names no image (both download URLs are empty)");
    return EXIT_PROBLEMS;
  }

  // Every key stays where it was; a new signature key goes after the download keys.
  ordered_json original = ordered_json::parse(*text);
  std::map<std::string, std::string> signatures;
  for (const auto& image : images)
    signatures[std::string(find_update_profile(image.platform)->keys.signature)] = *image.signature;
  // The position, counted from 1, of the last key that belongs to an image; 0 means none. With
  // version, force, changelog, download_url, download_url_mac, file_hash, announcement it ends at
  // 6, and a new signature lands between file_hash and announcement.
  std::size_t last_download_key = 0;
  std::size_t index = 0;
  for (const auto& [key_name, _] : original.items()) {
    ++index;
    for (const auto& profile : update_profiles()) {
      const ManifestKeys* keys = &profile.keys;
      if (key_name == keys->download_url || key_name == keys->file_hash || key_name == keys->signature)
        last_download_key = index;
    }
  }
  ordered_json rewritten = ordered_json::object();
  // Adds only names the original lacks; a signature that was there is replaced in its own place by
  // the loop below.
  auto add_new_signatures = [&] {
    for (const auto& profile : update_profiles()) {
      const std::string name(profile.keys.signature);
      if (signatures.contains(name) && !original.contains(name)) rewritten[name] = signatures[name];
    }
  };
  index = 0;
  for (const auto& [key_name, value] : original.items()) {
    // Both arms must have one type, hence the wrapped string. A key without a new signature is
    // copied with its value, known to the app or not.
    rewritten[key_name] = signatures.contains(key_name) ? ordered_json(signatures[key_name]) : value;
    if (++index == last_download_key) add_new_signatures();
  }
  if (last_download_key == 0) add_new_signatures();

  const mode_t mode = existing_mode(manifest_path, 0644);
  // Replacing a file by renaming acts on the name itself: given a link, it would turn the link
  // into a plain file and leave the manifest it names unsigned. If realpath fails, the path is
  // used as given.
  std::string target = manifest_path;
  if (char real[PATH_MAX]; ::realpath(manifest_path.c_str(), real)) target = real;  // a link: replace what it names
  // Keys and values are kept, but the text is laid out anew with two-space indentation, so spacing
  // may differ from the original.
  auto written = ReplacementFile::write(target, rewritten.dump(2) + "\n", mode);
  if (!written) {
    refusals.add(written.error().text);
    return EXIT_PROBLEMS;
  }
  // Where the URLs point is check's business; here only what was signed must read back.
  if (auto back = read_back(written->temporary_path(), "", images, key->public_pem(), manifest->version); !back) {
    refusals.add(back.error().text);
    return EXIT_PROBLEMS;
  }
  if (auto committed = written->commit(); !committed) {
    refusals.add(committed.error().text);
    return EXIT_PROBLEMS;
  }
  std::printf("OK: signed %s (version %s)\n", manifest_path.c_str(), manifest->version.c_str());
  for (const auto& image : images)
    std::printf("  %s: %s sha256 %s... signed\n", image.platform.c_str(), image.path.c_str(),
                digest_prefix(image.sha256).c_str());
  return EXIT_OK;
}

}  // namespace pastelo::release
