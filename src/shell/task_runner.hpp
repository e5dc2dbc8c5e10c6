#pragma once
// Where the back end's work runs off the main thread. Quick tasks (the page's commands)
// share a small pool; tasks that may wait long on the network or on an external program
// (update checks, the update task) get a thread each, so no command ever queues behind
// network time.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace asio {
class thread_pool;
}

namespace pastelo {

class TaskRunner {
 public:
  explicit TaskRunner(unsigned workers);
  ~TaskRunner();  // waits for every task
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  void run_quick(std::function<void()> task);
  void run_long(std::function<void()> task);

  int running() const;
  // Blocks until no task runs (tasks started meanwhile included).
  void wait_idle();

 private:
  void run_and_release(std::function<void()>& task);
  void finished();
  std::unique_ptr<asio::thread_pool> pool_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace pastelo
