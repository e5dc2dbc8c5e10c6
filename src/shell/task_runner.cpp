#include "shell/task_runner.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <exception>
#include <string>
#include <thread>

#include "support/log.hpp"

namespace pastelo {

namespace {

void run_guarded(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    log::plain(std::string("Background task failed: ") + e.what());
  } catch (...) {
    log::plain("Background task failed");
  }
}

}  // namespace

TaskRunner::TaskRunner(unsigned workers) : pool_(std::make_unique<asio::thread_pool>(workers ? workers : 1)) {}

TaskRunner::~TaskRunner() {
  wait_idle();
  pool_->join();
}

void TaskRunner::run_quick(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  asio::post(*pool_, [this, task = std::move(task)]() mutable { run_and_release(task); });
}

void TaskRunner::run_long(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  std::thread([this, task = std::move(task)]() mutable { run_and_release(task); }).detach();
}

void TaskRunner::run_and_release(std::function<void()>& task) {
  run_guarded(task);
  // What the task holds (the application, a responder) goes before the runner can report
  // idle: whoever waits for idle may then destroy what the task shared, on its own thread.
  task = nullptr;
  finished();
}

void TaskRunner::finished() {
  std::lock_guard lock(mutex_);
  if (--running_ == 0) idle_.notify_all();
}

int TaskRunner::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void TaskRunner::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return running_ == 0; });
}

}  // namespace pastelo
