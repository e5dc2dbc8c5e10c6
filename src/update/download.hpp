#pragma once
// Download of the update image into a private folder of the temporary directory, and its
// verification.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_handle.hpp"
#include "support/private_dir.hpp"
#include "support/result.hpp"

namespace pastelo {

// Why a download fails; the texts say the same.
enum class DownloadError {
  client,        // no HTTP client
  request,       // no response: name lookup, connection, TLS, time-out before the headers
  status,        // a status outside 2xx
  no_length,     // no Content-Length
  no_space,      // more bytes than the download folder has room for
  create,        // the download folder or file cannot be made
  stream,        // the body breaks off or times out
  write,         // writing the file fails
  flush,         // closing the file fails
  digest,        // the digest of the written bytes cannot be taken
  hash_missing,  // the manifest has no usable digest: nothing is installed unchecked
  hash_malformed,
  hash_mismatch,  // the bytes are not the ones the manifest pins
};
std::string_view error_kind_name(DownloadError kind);

// The part after the last "/" (the whole URL without one); "pastelo-update" when that
// part is empty, "." or "..".
std::string file_name_from_url(std::string_view url);

// TMPDIR when it is an absolute path, else the platform's default temporary directory.
std::string download_directory();

// A verified image: DIR/NAME where DIR is a PrivateDir made for this download (mode 0700,
// TEMP/pastelo-update-XXXXXX).
// The folder and the image go when `folder` does (or at `discard()`).
struct DownloadedImage {
  PrivateDir folder;
  std::string path;
  std::string sha256;  // of the bytes written, 64 lowercase hexadecimal digits
  void discard() { folder.remove(); }
};

// Streams the body into a new file of a new private folder with "downloading" events,
// computing the SHA-256 of the bytes as they are written, then checks it. An absent,
// blank or malformed digest is refused whether forced or not; every failure removes the
// folder, so no unverified byte stays on disk.
[[nodiscard]] Result<DownloadedImage> download_update(const AppHandlePtr& app, const std::string& url,
                                                      const std::optional<std::string>& expected_hash,
                                                      const std::optional<std::string>& version, bool force);

// Removes the download folders of copies that ended without cleaning up (killed, crashed)
// from the temporary directory: only PrivateDirs of this program that no running copy
// holds (support/private_dir.hpp).
void remove_download_leftovers();

}  // namespace pastelo
