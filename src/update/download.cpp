/*
 * Fetches an update image over HTTP into a fresh private folder and hands it out only after its
 * SHA-256 matches the expected one. The HTTP client drives two callbacks: the one for the head
 * checks status, length and room, creates the file and starts the progress count, and the one for
 * chunks writes, hashes and reports. Both share the file and the progress object with the function
 * around them, which then closes the file, takes the digest and compares it. The folder object
 * owns what is on disk, so an early return drops the download.
 */
#include "update/download.hpp"
#include "support/system_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/http_client.hpp"
#include "support/http_status.hpp"
#include "support/log.hpp"
#include "support/text.hpp"
#include "support/unique_fd.hpp"
#include "texts/user_texts.hpp"
#include "update/digest.hpp"
#include "update/progress.hpp"

namespace pastelo {

namespace {

// Used both for creating the folders and for finding abandoned ones; after a change here the
// clean-up no longer finds folders made under the old prefix.
constexpr std::string_view DOWNLOAD_FOLDER_PREFIX = "pastelo-update-";

// The file the body is written through; its digest is of exactly the bytes written here.
class DownloadFile {
 public:
  // A new file in a folder nobody else can enter: O_EXCL, never an existing one.
  Status create(const std::string& path) {
    // The mode is narrowed by the umask; it is the folder's own mode that keeps other users out.
    fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd_) return fail_errno(DownloadError::create, "Failed to create download file: ");
    return {};
  }
  Status write(std::string_view chunk) {
    if (auto written = fd_.write_all(chunk); !written)
      return fail(DownloadError::write, "Failed to write download file: ", written.error());
    // Only after the whole chunk was written, so that file and digest stay in step.
    sha_.update(chunk);
    return {};
  }
  Status close() {
    // Some file systems report a failed write only at close, so the result counts as a download
    // error.
    if (auto closed = fd_.close(); !closed)
      return fail(DownloadError::flush, "Failed to flush download file: ", closed.error());
    return {};
  }
  // Can be asked once, as the hash object is spent by it.
  Result<std::string> digest() { return sha_.hex_digest(); }

 private:
  UniqueFd fd_;
  Sha256 sha_;
};

// The image must fit: a body larger than the free space would fill the disk (the
// temporary folder is often in memory) before failing anyway.
Status check_free_space(const std::string& folder, std::uint64_t needed) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return {};  // unknown: let the writes tell
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. One factor is widened
  // first so that the product is formed in 64 bits: 1000 blocks of 4096 bytes give 4096000.
  const std::uint64_t available = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  if (needed <= available) return {};
  log::error("Not enough free space for the update download",
             {log::number("needed_bytes", static_cast<long long>(needed)),
              log::number("available_bytes", static_cast<long long>(available)), log::text("folder", folder)});
  return fail(DownloadError::no_space, "Failed to download update: not enough free space (" + std::to_string(needed) +
                                           " bytes needed, " + std::to_string(available) + " available)");
}

// Tells a missing digest, a malformed one and a mismatch apart, each with its own error kind.
// `force`, `version` and `url` only reach the log; no branch depends on them.
Status verify_digest(const AppHandlePtr& app, const std::string& url, const std::string& actual,
                     const std::optional<std::string>& expected_hash, const std::optional<std::string>& version,
                     bool force) {
  const std::string version_text = version.value_or("unknown");
  const std::string& platform = app->update_settings().platform;
  const std::string_view expected = expected_hash ? text::trim(*expected_hash) : std::string_view{};
  if (expected.empty()) {
    // Downloaded code is never installed unchecked, forced or not.
    log::warn("Missing hash for forced update",
              {log::text("version", version_text), log::flag("force", force), log::text("platform", platform),
               log::word("hash_status", "missing"), log::word("action", "rejected")});
    return fail(DownloadError::hash_missing, std::string(UPDATE_INFO_INCOMPLETE_TEXT.zh));
  }
  auto wanted = normalize_expected_hash(expected);
  if (!wanted) {
    log::warn("Unusable hash for update",
              {log::text("version", version_text), log::flag("force", force), log::text("platform", platform),
               log::word("hash_status", "malformed"), log::word("action", "rejected")});
    return fail(DownloadError::hash_malformed, "", wanted.error());
  }
  // Both sides are 64 lowercase hexadecimal digits by now, so comparing the strings compares the
  // digests.
  if (actual != *wanted) {
    log::error("SHA256 verification failed",
               {log::text("version", version_text), log::text("platform", platform),
                log::text("expected_hash", wanted->substr(0, 8)), log::text("actual_hash", actual.substr(0, 8)),
                log::text("download_url", url)});
    return fail(DownloadError::hash_mismatch, std::string(PACKAGE_VERIFICATION_FAILED_TEXT.zh));
  }
  return {};
}

}  // namespace

// The result holds no slash, so it names an entry directly inside the download folder. A query is
// not cut off: a URL ending in "/p.dmg?x=1" gives "p.dmg?x=1".
std::string file_name_from_url(std::string_view url) {
  auto slash = url.rfind('/');
  std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return "pastelo-update";
  return std::string(name);
}

std::string download_directory() {
  // A relative TMPDIR (or one that looks like an option) would make every path built on
  // it relative too; only an absolute folder is taken.
  if (const char* dir = std::getenv("TMPDIR"); dir && *dir == '/') return dir;
#ifdef __APPLE__
  char buffer[1024];
  // confstr returns the length it needs, terminator included: 0 means there is no value, and more
  // than the buffer's size means the path was cut short, so both fall through to the default.
  if (size_t n = ::confstr(_CS_DARWIN_USER_TEMP_DIR, buffer, sizeof buffer); n > 0 && n <= sizeof buffer) return buffer;
#endif
  return "/tmp";
}

void remove_download_leftovers() {
  const auto done = remove_abandoned_private_dirs(download_directory(), DOWNLOAD_FOLDER_PREFIX);
  for (const auto& path : done.removed) log::info("Removed an abandoned download", {log::text("path", path)});
  for (const auto& failure : done.failed) log::plain("Failed to remove an abandoned download: " + failure);
}

Result<DownloadedImage> download_update(const AppHandlePtr& app, const std::string& url,
                                        const std::optional<std::string>& expected_hash,
                                        const std::optional<std::string>& version, bool force) {
  const UpdateSettings& settings = app->update_settings();
  auto client = http::Client::create({settings.download_timeout, settings.http});
  if (!client) return fail(DownloadError::client, "Failed to build download client: ", client.error());

  auto folder = PrivateDir::create(download_directory(), std::string(DOWNLOAD_FOLDER_PREFIX));
  if (!folder) return fail(DownloadError::create, "Failed to create download file: ", folder.error());
  DownloadedImage image{std::move(*folder), {}, {}};
  image.path = image.folder.path() + "/" + file_name_from_url(url);
  // Declared after `image`, so on an early return the file is closed before its folder is removed.
  DownloadFile file;
  // Stays empty until the head arrives, because the total is not known before.
  std::optional<DownloadProgress> progress;

  auto on_head = [&](const http::ResponseHead& head) -> Status {
    if (!head.is_success())
      return fail(DownloadError::status, "Update download failed with status " + http::status_text(head.status));
    if (!head.content_length) return fail(DownloadError::no_length, "Update download missing content-length");
    // Room is checked before the file is created, so a refused image writes nothing.
    if (auto room = check_free_space(image.folder.path(), *head.content_length); !room) return room;
    if (auto created = file.create(image.path); !created) return created;
    progress.emplace(*head.content_length);
    emit_update_progress(app, UpdateStatus::downloading, 0);
    return {};
  };
  auto on_chunk = [&](std::string_view chunk) -> Status {
    if (auto written = file.write(chunk); !written) return written;
    // Relies on the head callback having filled `progress`. An event goes out only when a
    // percentage comes back, not for each chunk.
    if (auto percent = progress->add(chunk.size())) emit_update_progress(app, UpdateStatus::downloading, *percent);
    return {};
  };

  if (auto got = client->get(url, on_head, on_chunk); !got) {
    auto& failure = got.error();
    switch (failure.stage) {
      case http::FailureStage::request:
        return fail(DownloadError::request, "Failed to download update: ", std::move(failure.error));
      case http::FailureStage::body:
        return fail(DownloadError::stream, "Download stream error: ", std::move(failure.error));
      // These errors come from the two callbacks above and already carry their kind and text, so
      // they pass on without a prefix.
      case http::FailureStage::head_refused:
      case http::FailureStage::chunk_refused: return fail(std::move(failure.error));
    }
  }
  // Must come before the comparison: matching bytes prove nothing about the file if its last
  // writes failed.
  if (auto closed = file.close(); !closed) return fail(closed.error());
  if (auto percent = progress->finish()) emit_update_progress(app, UpdateStatus::downloading, *percent);

  auto actual = file.digest();
  if (!actual)
    return fail(DownloadError::digest, "Failed to read downloaded file for hash verification: ", actual.error());
  if (auto verified = verify_digest(app, url, *actual, expected_hash, version, force); !verified)
    return fail(verified.error());
  // Set only after the check, so an image that is handed out carries the digest that was compared.
  image.sha256 = std::move(*actual);
  return image;
}

// The switch has no default label, which lets a compiler warn about a kind that was left out; the
// last return serves a value outside the enum.
std::string_view error_kind_name(DownloadError kind) {
  switch (kind) {
    case DownloadError::client: return "DownloadError::client";
    case DownloadError::request: return "DownloadError::request";
    case DownloadError::status: return "DownloadError::status";
    case DownloadError::no_length: return "DownloadError::no_length";
    case DownloadError::no_space: return "DownloadError::no_space";
    case DownloadError::create: return "DownloadError::create";
    case DownloadError::stream: return "DownloadError::stream";
    case DownloadError::write: return "DownloadError::write";
    case DownloadError::flush: return "DownloadError::flush";
    case DownloadError::digest: return "DownloadError::digest";
    case DownloadError::hash_missing: return "DownloadError::hash_missing";
    case DownloadError::hash_malformed: return "DownloadError::hash_malformed";
    case DownloadError::hash_mismatch: return "DownloadError::hash_mismatch";
  }
  return "DownloadError::?";
}

}  // namespace pastelo
