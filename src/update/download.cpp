#include "update/download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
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

std::string errno_text(int err) { return std::strerror(err); }

class DownloadFile {
 public:
  // Created 0666 before the umask, emptied when present. A symbolic link (or anything but
  // a regular file) planted at the path is refused, not followed.
  Status create(const std::string& path) {
    fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd_) return fail("Failed to create download file: " + errno_text(errno));
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return fail("Failed to create download file: " + errno_text(errno));
    if (!S_ISREG(st.st_mode)) return fail("Failed to create download file: not a regular file");
    return {};
  }
  Status write_all(std::string_view chunk) {
    if (auto written = fd_.write_all(chunk); !written) return fail("Failed to write download file: " + written.error());
    return {};
  }
  Status close() {
    if (auto closed = fd_.close(); !closed) return fail("Failed to flush download file: " + closed.error());
    return {};
  }

 private:
  UniqueFd fd_;
};

Status verify_download(const AppHandlePtr& app, const std::string& path, const std::string& url,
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
    ::unlink(path.c_str());
    return fail(std::string(UPDATE_INFO_INCOMPLETE_TEXT));
  }
  auto actual = compute_sha256_hex(path);
  if (!actual) return fail(actual.error());
  auto wanted = normalize_expected_hash(expected);
  if (!wanted) return fail(wanted.error());
  if (*actual != *wanted) {
    log::error("SHA256 verification failed",
               {log::text("version", version_text), log::text("platform", platform),
                log::text("expected_hash", wanted->substr(0, 8)), log::text("actual_hash", actual->substr(0, 8)),
                log::text("download_url", url)});
    ::unlink(path.c_str());
    return fail(std::string(PACKAGE_VERIFICATION_FAILED_TEXT));
  }
  return {};
}

}  // namespace

std::string file_name_from_url(std::string_view url) {
  auto slash = url.rfind('/');
  std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return "pastelo-update";
  return std::string(name);
}

std::string download_directory() {
  if (const char* dir = std::getenv("TMPDIR"); dir && *dir) return dir;
#ifdef __APPLE__
  char buffer[1024];
  if (size_t n = ::confstr(_CS_DARWIN_USER_TEMP_DIR, buffer, sizeof buffer); n > 0 && n <= sizeof buffer) return buffer;
#endif
  return "/tmp";
}

Result<std::string> download_update(const AppHandlePtr& app, const std::string& url,
                                    const std::optional<std::string>& expected_hash,
                                    const std::optional<std::string>& version, bool force) {
  const UpdateSettings& settings = app->update_settings();
  auto client = http::Client::create({settings.download_timeout, settings.http});
  if (!client) return fail("Failed to build download client: " + client.error());

  std::string dir = download_directory();
  const std::string path = (dir.ends_with('/') ? dir : dir + "/") + file_name_from_url(url);
  DownloadFile file;
  std::optional<DownloadProgress> progress;

  auto on_head = [&](const http::ResponseHead& head) -> Status {
    if (!head.is_success()) return fail("Update download failed with status " + http::status_text(head.status));
    if (!head.content_length) return fail("Update download missing content-length");
    if (auto created = file.create(path); !created) return created;
    progress.emplace(*head.content_length);
    emit_update_progress(app, UpdateStatus::downloading, 0);
    return {};
  };
  auto on_chunk = [&](std::string_view chunk) -> Status {
    if (auto written = file.write_all(chunk); !written) return written;
    if (auto percent = progress->add(chunk.size())) emit_update_progress(app, UpdateStatus::downloading, *percent);
    return {};
  };

  if (auto got = client->get(url, on_head, on_chunk); !got) {
    auto& failure = got.error();
    switch (failure.stage) {
      case http::FailureStage::request: return fail("Failed to download update: " + failure.text);
      case http::FailureStage::body: return fail("Download stream error: " + failure.text);
      case http::FailureStage::head_refused:
      case http::FailureStage::chunk_refused: return fail(failure.text);
    }
  }
  if (auto closed = file.close(); !closed) return fail(closed.error());
  if (auto percent = progress->finish()) emit_update_progress(app, UpdateStatus::downloading, *percent);

  if (auto verified = verify_download(app, path, url, expected_hash, version, force); !verified)
    return fail(verified.error());
  return path;
}

}  // namespace pastelo
