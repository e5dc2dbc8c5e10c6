#pragma once
// Platform-free event bus behind AppHandle::emit: page subscriptions by id, and the
// late-subscriber rule for "post-update-changelog". The shell supplies `deliver`, which
// hands one event to the page (it must hop to the main thread itself).
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/events.hpp"
#include "support/result.hpp"

namespace pastelo {

class EventBus {
 public:
  using Deliver =
      std::function<Status(std::uint64_t listener_id, std::string_view event, const std::string& payload_json)>;
  explicit EventBus(Deliver deliver);

  // Any thread. Success when delivered to every listener, or kept for a late subscriber.
  [[nodiscard]] Status emit(std::string_view event, std::string payload_json);

  // A page subscribes; a kept payload of that event is delivered to it once, right away
  // (through `deliver`, after the id is registered).
  std::uint64_t listen(std::string_view event);
  void unlisten(std::uint64_t listener_id);
  // The page went away (reload): every subscription ends.
  void clear();

 private:
  Deliver deliver_;
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::string> listeners_;  // id -> event
  std::optional<std::string> kept_post_update_;
};

}  // namespace pastelo
