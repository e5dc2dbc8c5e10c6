#pragma once
// The update check: manifest fetch, the answer from the server or from the remembered
// state, announcement sync and the post-update notes.
#include <string>

#include "ipc/records.hpp"
#include "shell/app_handle.hpp"
#include "support/result.hpp"
#include "support/semver.hpp"
#include "update/manifest.hpp"

namespace pastelo {

// Why a check ends without an answer (the configuration store's failures keep their
// ConfigError kinds), or why a fetch falls back. The texts say the same.
enum class CheckError {
  invalid_version,       // the running version does not parse
  client,                // no HTTP client
  fetch,                 // the manifest cannot be fetched (transport, time-out, too large)
  status,                // the server answers outside 2xx
  parse,                 // the body cannot be read or is not a manifest (ManifestError kept when it is that)
  unsupported_platform,  // an update for a build whose profile has no row
  url_not_allowed,       // the download URL is not under the release server
};
std::string_view error_kind_name(CheckError kind);

// Settings (origin, version, platform, time-outs, CA) come from app->update_settings().
[[nodiscard]] Result<CheckUpdateData> check_update(const AppHandlePtr& app);

[[nodiscard]] Status maybe_emit_post_update_changelog(const AppHandlePtr& app, const SemVer& app_version);
[[nodiscard]] Result<UpdateConfig> fetch_update_config(const UpdateSettings& settings);
[[nodiscard]] Result<CheckUpdateData> build_from_remote(const AppHandlePtr& app, const SemVer& app_version,
                                                        UpdateConfig manifest);
[[nodiscard]] Result<CheckUpdateData> build_from_local_fallback(const AppHandlePtr& app, const SemVer& app_version,
                                                                const std::string& fetch_error);

}  // namespace pastelo
