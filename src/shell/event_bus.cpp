#include "shell/event_bus.hpp"

#include <utility>
#include <vector>

namespace pastelo {

EventBus::EventBus(Deliver deliver) : deliver_(std::move(deliver)) {}

Status EventBus::emit(std::string_view event, std::string payload_json) {
  std::vector<std::uint64_t> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, name] : listeners_)
      if (name == event) targets.push_back(id);
    if (targets.empty()) {
      if (event == POST_UPDATE_CHANGELOG_EVENT) kept_post_update_ = std::move(payload_json);
      return {};
    }
  }
  // Delivered outside the lock: `deliver` may take its own locks or call back into the bus.
  std::string failures;
  bool delivered_once = false;
  for (auto id : targets) {
    auto delivered = deliver_(id, event, payload_json);
    if (delivered) {
      delivered_once = true;
    } else {
      if (!failures.empty()) failures += "; ";
      failures += delivered.error().text;
    }
  }
  if (!delivered_once && event == POST_UPDATE_CHANGELOG_EVENT) {
    // No page took the notes: keep them for the next subscriber as if none listened.
    std::lock_guard lock(mutex_);
    kept_post_update_ = std::move(payload_json);
  }
  if (!failures.empty()) return fail(std::move(failures));
  return {};
}

std::uint64_t EventBus::listen(std::string_view event) {
  std::uint64_t id;
  std::optional<std::string> kept;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    listeners_.emplace(id, std::string(event));
    if (event == POST_UPDATE_CHANGELOG_EVENT && kept_post_update_) {
      kept = std::move(kept_post_update_);
      kept_post_update_.reset();
    }
  }
  if (kept) {
    auto delivered = deliver_(id, event, *kept);
    if (!delivered) {
      // Not lost: the next subscriber gets it, unless a newer payload arrived meanwhile.
      std::lock_guard lock(mutex_);
      if (!kept_post_update_) kept_post_update_ = std::move(kept);
    }
  }
  return id;
}

void EventBus::unlisten(std::uint64_t listener_id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(listener_id);
}

void EventBus::clear() {
  std::lock_guard lock(mutex_);
  listeners_.clear();
}

}  // namespace pastelo
