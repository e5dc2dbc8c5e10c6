#include "update/flow.hpp"

#include <atomic>

#include "support/log.hpp"
#include "update/download.hpp"
#include "update/install.hpp"
#include "update/progress.hpp"

namespace pastelo {

namespace {
// Two tasks would write the same file; one slot per process.
std::atomic<bool> update_task_running{false};
}  // namespace

void run_update_flow(const AppHandlePtr& app, const CheckUpdateData& answer, const std::string& download_url,
                     const std::function<void()>& before_failed) {
  auto failed = [&](const std::string& error) {
    if (before_failed) before_failed();
    emit_update_progress(app, UpdateStatus::failed, 0, error);
    log::plain("Update flow failed: " + error);
  };
  auto path = download_update(app, download_url, answer.file_hash, answer.version, answer.force);
  if (!path) return failed(path.error());
  emit_update_progress(app, UpdateStatus::installing, 0);
  if (auto installed = install_macos(*path); !installed) return failed(installed.error());
  emit_update_progress(app, UpdateStatus::completed, 100);
  app->restart();
}

bool spawn_update_flow(const AppHandlePtr& app, CheckUpdateData answer, std::string download_url) {
  bool expected = false;
  if (!update_task_running.compare_exchange_strong(expected, true)) return false;
  app->spawn([app, answer = std::move(answer), url = std::move(download_url)] {
    auto release = [] { update_task_running.store(false); };
    run_update_flow(app, answer, url, release);
    release();  // a shell whose restart came back: the slot is free again
  });
  return true;
}

}  // namespace pastelo
