#include "update/flow.hpp"

#include <atomic>

#include "config/store.hpp"
#include "support/log.hpp"
#include "texts/user_texts.hpp"
#include "update/download.hpp"
#include "update/install.hpp"
#include "update/progress.hpp"
#include "update/signature.hpp"

namespace pastelo {

namespace {

// Two tasks would write the same files; one slot per process.
std::atomic<bool> update_task_running{false};

// Frees the slot on every way out of the task, an exception included.
class SlotRelease {
 public:
  ~SlotRelease() { release(); }
  void release() { update_task_running.store(false); }
};

}  // namespace

void run_update_flow(const AppHandlePtr& app, const CheckUpdateData& answer, const std::string& download_url,
                     const std::function<void()>& before_failed) {
  auto failed = [&](const Error& error) {
    if (before_failed) before_failed();
    // The page shows it in the user's language; the log keeps the error text as it is.
    auto shown = update_failure_for_user(error.text, choose_language(stored_locale(), app->system_language()));
    emit_update_progress(app, UpdateStatus::failed, 0, std::move(shown.message), std::move(shown.reason));
    log::plain("Update flow failed: " + error.text);
  };
  const UpdateSettings& settings = app->update_settings();
  // Where the new version goes, and whether it can: known, and the installation held for
  // this update, before anything is downloaded.
  auto target = find_install_target(settings);
  if (!target) return failed(target.error());
  auto prepared = prepare_install(*target);
  if (!prepared) return failed(prepared.error());

  auto image = download_update(app, download_url, answer.file_hash, answer.version, answer.force);
  if (!image) return failed(image.error());
  // With the vendor's key built in, the digest alone is not enough: the vendor must have
  // signed this version of this image for this platform. Checked before anything unpacks.
  if (auto vouched = check_release_signature(settings, answer, download_url, image->sha256); !vouched) {
    image->discard();
    return failed(vouched.error());
  }
  emit_update_progress(app, UpdateStatus::installing, 0);
  auto installed = install_update(settings, *prepared, image->path, answer.version.value_or(""));
  // The image has served its purpose either way; nothing of it stays behind.
  image->discard();
  if (!installed) return failed(installed.error());
  emit_update_progress(app, UpdateStatus::completed, 100);
  app->restart(target->executable);
}

bool spawn_update_flow(const AppHandlePtr& app, CheckUpdateData answer, std::string download_url) {
  bool expected = false;
  if (!update_task_running.compare_exchange_strong(expected, true)) return false;
  app->spawn_long([app, answer = std::move(answer), url = std::move(download_url)] {
    SlotRelease slot;
    run_update_flow(app, answer, url, [&slot] { slot.release(); });
  });
  return true;
}

void start_leftover_cleanup(const AppHandlePtr& app) {
  bool expected = false;
  // Never under the feet of an update task that is staging beside the installation.
  if (!update_task_running.compare_exchange_strong(expected, true)) return;
  app->spawn_long([app] {
    SlotRelease slot;
    remove_install_leftovers(app->update_settings());
    remove_download_leftovers();
  });
}

}  // namespace pastelo
