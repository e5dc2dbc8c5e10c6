/*
 * Runs one update check from the running version to the "update-checked" event. The stored state
 * ties the steps together: notes due for the running version are sent from it first, then the
 * manifest is fetched, and the result either overwrites that state and becomes the answer or, when
 * the fetch fails, the state itself supplies the answer. Overlapping fetches of one URL share a
 * single request through a mutex-guarded slot. A failure of the configuration store ends the check
 * with an error, whereas a failed event is logged and the check goes on.
 */
#include "update/check.hpp"

#include <future>
#include <memory>
#include <mutex>

#include "config/store.hpp"
#include "ipc/events.hpp"
#include "support/clock.hpp"
#include "support/http_client.hpp"
#include "support/http_status.hpp"
#include "support/log.hpp"
#include "update/announcement.hpp"
#include "update/download_url.hpp"
#include "update/signature.hpp"

namespace pastelo {

namespace {

Status emit_record(const AppHandlePtr& app, std::string_view event, const RecordJson& payload) {
  return app->emit(event, to_json_text(payload));
}

// Passes the answer through so that callers can return it directly. A failed send costs the page
// its event, but the caller still gets the answer.
CheckUpdateData emit_update_checked(const AppHandlePtr& app, CheckUpdateData answer) {
  if (auto sent = emit_record(app, UPDATE_CHECKED_EVENT, to_json(answer)); !sent)
    log::error("Failed to emit update-checked event", {log::text("error", sent.error().text)});
  return answer;
}

// Stores a changed announcement; true when it replaced the stored one.
Result<bool> sync_announcement(const AppHandlePtr& app, const UpdateAnnouncement& incoming) {
  const AnnouncementConfig fresh = to_announcement_config(incoming);
  bool replaced = false;
  auto stored = modify_config([&](AppConfig& config) -> Result<ConfigChange> {
    // An equal announcement causes neither a write nor an event, so repeated checks against an
    // unchanged manifest stay silent.
    if (config.announcement && *config.announcement == fresh) return ConfigChange::keep;
    config.announcement = fresh;
    replaced = true;
    return ConfigChange::save;
  });
  // The event waits for the store's success: `replaced` is already true inside the callback, but a
  // failed save must not announce something that was not kept.
  if (!stored) return fail(stored.error());
  if (replaced) {
    AnnouncementChangedEvent event{to_announcement_data(fresh)};
    if (auto sent = emit_record(app, ANNOUNCEMENT_CHANGED_EVENT, to_json(event)); !sent)
      log::plain("Failed to emit announcement-changed event: " + sent.error().text);
  }
  return replaced;
}

}  // namespace

Result<CheckUpdateData> check_update(const AppHandlePtr& app) {
  const UpdateSettings& settings = app->update_settings();
  auto current = parse_semver(settings.app_version);
  if (!current) return fail(CheckError::invalid_version, "Invalid current version: ", current.error());
  // Must come before the fetch is evaluated, because build_from_remote overwrites the remembered
  // version and notes. With 1.3.0 running and remembered, a manifest offering 1.4.0 would
  // otherwise replace the 1.3.0 notes before they were shown.
  if (auto notes = maybe_emit_post_update_changelog(app, *current); !notes) return fail(notes.error());
  auto manifest = fetch_update_config(settings);
  if (manifest) return build_from_remote(app, *current, std::move(*manifest));
  // A fetch error does not end the check; its text goes on for the log lines of the fallback.
  return build_from_local_fallback(app, *current, manifest.error().text);
}

// Sends the remembered notes once the version they belong to is the one running. If 1.3.0 was
// remembered while 1.2.0 ran, checks by 1.2.0 change nothing and the first check by 1.3.0 sends
// the notes. A missing or unparsable remembered version counts as nothing to show, not as an
// error.
Status maybe_emit_post_update_changelog(const AppHandlePtr& app, const SemVer& app_version) {
  std::optional<std::string> emitted_version;
  // Decided, emitted and recorded under the store lock, so overlapping checks emit once.
  auto updated = modify_config([&](AppConfig& config) -> Result<ConfigChange> {
    if (!config.last_known_version) return ConfigChange::keep;
    auto known = parse_semver(*config.last_known_version);
    if (!known || !(*known == app_version)) return ConfigChange::keep;
    if (config.changelog_shown.value_or(false)) return ConfigChange::keep;

    CheckUpdateData notes;
    notes.version = config.last_known_version;
    notes.changelog = config.last_known_changelog;
    // Marked as shown only after a successful send, so a failed one leaves the notes due for the
    // next check.
    if (auto sent = emit_record(app, POST_UPDATE_CHANGELOG_EVENT, to_json(notes)); !sent) {
      log::error("Failed to emit post-update-changelog", {log::text("error", sent.error().text)});
      return ConfigChange::keep;
    }
    config.changelog_shown = true;
    emitted_version = config.last_known_version;
    return ConfigChange::save;
  });
  if (!updated) return fail(updated.error());
  if (emitted_version)
    log::info("Post-update changelog emitted",
              {log::text("version", *emitted_version), log::word("changelog_shown", "true")});
  return {};
}

namespace {

Result<UpdateConfig> fetch_once(const UpdateSettings& settings) {
  auto client = http::Client::create({settings.manifest_timeout, settings.http});
  if (!client) return fail(CheckError::client, "Failed to build update client: ", client.error());
  auto response = client->get_whole(
      settings.release_server_origin + std::string(MANIFEST_PATH),
      [](const http::ResponseHead& head) -> Status {
        if (!head.is_success())
          return fail(CheckError::status, "Update server returned status " + http::status_text(head.status));
        // Refuses a declared oversize before the body is read. A response without a declared
        // length passes here, which is why the same limit also goes to get_whole.
        if (head.content_length && *head.content_length > MAX_MANIFEST_BYTES)
          return fail(CheckError::fetch, "Failed to fetch update.json: manifest too large (" +
                                             std::to_string(*head.content_length) + " bytes, limit " +
                                             std::to_string(MAX_MANIFEST_BYTES) + ")");
        return {};
      },
      MAX_MANIFEST_BYTES);
  if (!response) {
    auto& failure = response.error();
    switch (failure.stage) {
      case http::FailureStage::request:
        return fail(CheckError::fetch, "Failed to fetch update.json: ", std::move(failure.error));
      // Passed on unchanged: the head callback above has already given this error its kind and
      // full text.
      case http::FailureStage::head_refused: return fail(std::move(failure.error));
      case http::FailureStage::body:
      case http::FailureStage::chunk_refused:
        return fail(CheckError::parse, "Failed to parse update.json: ", std::move(failure.error));
    }
  }
  auto manifest = parse_update_config(response->body);
  // No CheckError is named here, so the parser's own error kind survives under the added prefix.
  if (!manifest) return fail("Failed to parse update.json: ", manifest.error());
  return manifest;
}

// Checks that overlap share the fetch in flight: the page's check and the start-up check
// (or a burst of them) cost one request and one wait, not one each.
struct FetchInFlight {
  std::string url;
  std::shared_future<Result<UpdateConfig>> answer;
};
// Guards the slot below, not the request: it is released while the fetch runs, so other checks can
// get in and join.
std::mutex fetch_mutex;
std::shared_ptr<FetchInFlight> fetch_in_flight;

}  // namespace

// The first caller for a URL fills the slot and fetches on its own thread; later callers with the
// same URL wait for that result, success or failure alike. A different URL does not join but takes
// over the slot.
Result<UpdateConfig> fetch_update_config(const UpdateSettings& settings) {
  const std::string url = settings.release_server_origin + std::string(MANIFEST_PATH);
  std::promise<Result<UpdateConfig>> promise;
  std::shared_ptr<FetchInFlight> joined;
  {
    std::lock_guard lock(fetch_mutex);
    if (fetch_in_flight && fetch_in_flight->url == url) {
      joined = fetch_in_flight;
    } else {
      fetch_in_flight = std::make_shared<FetchInFlight>(FetchInFlight{url, promise.get_future().share()});
    }
  }
  // Waits outside the lock. The fetching caller needs fetch_mutex to clear the slot before it sets
  // the promise, so waiting with the lock held would deadlock both.
  if (joined) return joined->answer.get();

  auto result = fetch_once(settings);
  {
    std::lock_guard lock(fetch_mutex);
    // Cleared before the promise is set, so a check that arrives after the answer is out starts a
    // new fetch instead of joining a finished one. Those already waiting hold their own pointer to
    // the entry. The URL test leaves alone a slot taken over for another URL.
    if (fetch_in_flight && fetch_in_flight->url == url) fetch_in_flight.reset();
  }
  promise.set_value(result);
  return result;
}

Result<CheckUpdateData> build_from_remote(const AppHandlePtr& app, const SemVer& app_version, UpdateConfig manifest) {
  const UpdateSettings& settings = app->update_settings();
  bool announcement_updated = false;
  if (manifest.announcement) {
    auto replaced = sync_announcement(app, *manifest.announcement);
    if (!replaced) return fail(replaced.error());
    announcement_updated = *replaced;
  }

  // May be null. That matters only when there is an update to offer, so an up-to-date build
  // without a row still gets its answer.
  const PlatformRelease* download = manifest.release(settings.platform);
  bool has_update = false;
  auto remembered = modify_config([&](AppConfig& config) -> Result<ConfigChange> {
    auto remote = parse_semver(manifest.version);
    if (!remote)
      log::warn("Invalid remote update version",
                {log::text("version", manifest.version), log::text("error", remote.error().text)});
    // Force offers the manifest's version without comparing, even when it equals the running one
    // or does not parse, and leaves a dismissal as it is. Otherwise the version must parse and be
    // newer: 1.3.0 is offered to 1.2.0, but 1.2.0 is not. A dismissal of 1.2.5 is dropped when the
    // manifest says 1.3.0; that comparison is of text, not of parsed versions.
    if (manifest.force) {
      has_update = true;
    } else {
      has_update = remote && *remote > app_version;
      if (config.dismissed_version && *config.dismissed_version != manifest.version) config.dismissed_version.reset();
    }
    log::info("Update config fetched", {log::text("version", manifest.version), log::flag("force", manifest.force),
                                        log::text("platform", settings.platform),
                                        log::flag("has_hash", download && download->file_hash.has_value())});
    // The notes of the running version, once shown, stay shown; an offer of any other
    // version makes its notes due again once that version runs.
    if (!remote || *remote != app_version) config.changelog_shown.reset();
    config.last_known_version = manifest.version;
    config.last_known_changelog = manifest.changelog;
    config.last_update_check = clock::rfc3339_utc_now();
    config.last_known_force = manifest.force;
    return ConfigChange::save;
  });
  if (!remembered) return fail(remembered.error());

  CheckUpdateData answer;
  answer.announcement_updated = announcement_updated;
  answer.force = manifest.force;
  if (has_update) {
    // Both refusals come after the save and before the event: the caller gets an error, the page
    // gets no "update-checked", and the version stays remembered for a later offline check.
    if (!download) return fail(CheckError::unsupported_platform, "Unsupported platform for update downloads");
    if (!is_allowed_download_url(download->download_url, settings.release_server_origin))
      return fail(CheckError::url_not_allowed, "Update download URL is not allowed");
    answer.has_update = true;
    // Only these two strings are moved out of the manifest; `download` is still read below.
    answer.version = std::move(manifest.version);
    answer.changelog = std::move(manifest.changelog);
    answer.download_url = download->download_url;
    answer.file_hash = download->file_hash;
    // For the update task that installs this offer (the answer itself has no room for it).
    remember_offer_signature(offer_key(answer, download->download_url), download->signature);
  }
  return emit_update_checked(app, std::move(answer));
}

// Answers from what the last successful fetch stored. A remembered force is enough by itself;
// otherwise the stored version must be newer than the running one, so a stored 1.3.0 is offered to
// 1.2.0 but no longer once 1.3.0 runs. The answer gets no download URL or hash, since neither is
// stored.
Result<CheckUpdateData> build_from_local_fallback(const AppHandlePtr& app, const SemVer& app_version,
                                                  const std::string& fetch_error) {
  auto config = load_config();
  if (!config) return fail(config.error());
  const bool forced = config->last_known_force.value_or(false);
  bool usable = forced;
  if (!usable && config->last_known_version) {
    auto known = parse_semver(*config->last_known_version);
    usable = known && *known > app_version;
  }
  // The empty defaults serve the log lines; the answer copies the optional values themselves, so
  // an absent version stays absent.
  const std::string fallback_version = config->last_known_version.value_or("");
  const std::string last_check = config->last_update_check.value_or("");

  CheckUpdateData answer;
  if (usable) {
    log::warn("Update fetch failed, using local fallback",
              {log::text("error", fetch_error), log::text("fallback_version", fallback_version),
               log::text("last_update_check", last_check)});
    log::info("Offline fallback activated",
              {log::text("fallback_version", fallback_version), log::flag("last_known_force", forced)});
    answer.has_update = true;
    answer.force = forced;
    answer.version = config->last_known_version;
    answer.changelog = config->last_known_changelog;
  } else {
    // Still a successful check: the answer goes out without an offer, and the fetch error is found
    // only in the log.
    log::warn("Update fetch failed without usable fallback",
              {log::text("error", fetch_error), log::text("fallback_version", fallback_version),
               log::text("last_update_check", last_check)});
  }
  return emit_update_checked(app, std::move(answer));
}

std::string_view error_kind_name(CheckError kind) {
  // Without a default case, compilers can warn when a new enumerator has no name here; the final
  // return covers values outside the enumeration.
  switch (kind) {
    case CheckError::invalid_version: return "CheckError::invalid_version";
    case CheckError::client: return "CheckError::client";
    case CheckError::fetch: return "CheckError::fetch";
    case CheckError::status: return "CheckError::status";
    case CheckError::parse: return "CheckError::parse";
    case CheckError::unsupported_platform: return "CheckError::unsupported_platform";
    case CheckError::url_not_allowed: return "CheckError::url_not_allowed";
  }
  return "CheckError::?";
}

}  // namespace pastelo
