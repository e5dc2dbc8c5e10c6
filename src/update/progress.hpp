#pragma once
// "update-progress" events and the percentages of one download.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/events.hpp"
#include "shell/app_handle.hpp"

namespace pastelo {

// Sends "update-progress"; a failed emission is logged and otherwise ignored.
void emit_update_progress(const AppHandlePtr& app, UpdateStatus status, std::int64_t progress,
                          std::optional<std::string> error_message = std::nullopt,
                          std::optional<std::string> error_reason = std::nullopt);

// Percentages of one download: each whole percentage the first time it is reached, and
// 100 once at most (a total of 0 counts as complete).
class DownloadProgress {
 public:
  explicit DownloadProgress(std::uint64_t total) : total_(total) {}
  // After a chunk: the percentage to send when it is a new highest.
  std::optional<std::int64_t> add(std::uint64_t bytes);
  // After the body: 100 when it has not been sent yet.
  std::optional<std::int64_t> finish();

 private:
  std::uint64_t total_;
  std::uint64_t written_ = 0;
  std::int64_t highest_ = 0;
};

}  // namespace pastelo
