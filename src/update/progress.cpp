/*
 * Sends update-progress events and reduces a download's chunks to the percentages worth sending.
 */
#include "update/progress.hpp"

#include <algorithm>

#include "ipc/records.hpp"
#include "support/log.hpp"

namespace pastelo {

void emit_update_progress(const AppHandlePtr& app, UpdateStatus status, std::int64_t progress,
                          std::optional<std::string> error_message, std::optional<std::string> error_reason) {
  UpdateProgressEvent event{std::move(error_message), progress, status, std::move(error_reason)};
  if (auto sent = app->emit(UPDATE_PROGRESS_EVENT, to_json_text(to_json(event))); !sent)
    log::plain("Failed to emit update-progress event: " + sent.error().text);
}

std::optional<std::int64_t> DownloadProgress::add(std::uint64_t bytes) {
  written_ += bytes;
  // Whole and remainder are scaled apart, so that written_ * 100 is not formed for a large count:
  // 100 of 300 bytes give 0 + 10000 / 300 = 33. More bytes than announced stay at 100.
  const std::int64_t percent = total_ == 0 ? 100
                                           : static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                 written_ / total_ * 100 + written_ % total_ * 100 / total_, 100));
  // highest_ starts at 0, so 0 percent is not reported.
  if (percent <= highest_) return std::nullopt;
  highest_ = percent;
  return percent;
}

std::optional<std::int64_t> DownloadProgress::finish() {
  if (highest_ >= 100) return std::nullopt;
  highest_ = 100;
  return 100;
}

}  // namespace pastelo
