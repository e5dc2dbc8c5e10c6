#pragma once
// The update task: download and verify (digest, then the vendor's signature when the build
// has a release key), install, restart; every outcome reaches the page as "update-progress".
#include <functional>
#include <string>

#include "ipc/records.hpp"
#include "shell/app_handle.hpp"

namespace pastelo {

// Runs the task on the calling thread. `before_failed` runs just before the "failed" event
// (the slot of spawn_update_flow is released there, so the page's retry can start a task).
void run_update_flow(const AppHandlePtr& app, const CheckUpdateData& answer, const std::string& download_url,
                     const std::function<void()>& before_failed = {});

// Spawns run_update_flow on the async run-time unless an update task is already running in
// this process; returns whether a task was started. At most one runs at a time.
bool spawn_update_flow(const AppHandlePtr& app, CheckUpdateData answer, std::string download_url);

// At start, once the page is up: removes what earlier updates left beside the installation
// (a staged copy of an interrupted run, the previous version of a finished one) and in the
// temporary folder (the download of a copy that was killed), as far as it is provably theirs
// and unused.
void start_leftover_cleanup(const AppHandlePtr& app);

}  // namespace pastelo
