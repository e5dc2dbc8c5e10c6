#pragma once
// Drives dispatch_command against a FakeAppHandle with a temporary configuration
// directory and records every answer a call gives.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "commands/dispatch.hpp"
#include "fixtures/fake_app_handle.hpp"
#include "fixtures/temp_config_dir.hpp"
#include "support/clock.hpp"

namespace pastelo::testing {

enum class AnswerKind { resolve, reject_json, reject_text };

struct Answer {
  AnswerKind kind;
  std::string body;
  std::thread::id thread;
};

class RecordingResponder : public Responder {
 public:
  void resolve(std::string json) override { record(AnswerKind::resolve, std::move(json)); }
  void reject_json(std::string json) override { record(AnswerKind::reject_json, std::move(json)); }
  void reject_text(std::string text) override { record(AnswerKind::reject_text, std::move(text)); }

  std::vector<Answer> answers() {
    std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  void record(AnswerKind kind, std::string body) {
    std::lock_guard lock(mutex_);
    answers_.push_back({kind, std::move(body), std::this_thread::get_id()});
  }
  std::mutex mutex_;
  std::vector<Answer> answers_;
};

// What one dispatch_command call did.
struct Call {
  bool handled = false;
  std::vector<Answer> answered_within_call;  // answers given before dispatch_command returned
  std::vector<Answer> answers;               // every answer once all tasks have ended
  std::int64_t started_ms = 0;
  std::int64_t finished_ms = 0;

  // The single answer; fails the test when there is not exactly one.
  const Answer& only() const {
    EXPECT_EQ(answers.size(), 1u);
    static const Answer none{AnswerKind::reject_text, "<no answer>", {}};
    return answers.empty() ? none : answers.front();
  }
};

inline std::string kind_name(AnswerKind k) {
  switch (k) {
    case AnswerKind::resolve: return "resolve";
    case AnswerKind::reject_json: return "reject_json";
    case AnswerKind::reject_text: return "reject_text";
  }
  return "?";
}

class CommandTest : public TempConfigDir {
 protected:
  void SetUp() override {
    TempConfigDir::SetUp();
    app_ = std::make_shared<FakeAppHandle>();
  }
  void TearDown() override {
    app_.reset();
    TempConfigDir::TearDown();
  }

  FakeAppHandle& fake() { return *app_; }

  Call call(std::string_view name, std::string_view args_json) {
    auto responder = std::make_shared<RecordingResponder>();
    Call c;
    c.started_ms = *clock::unix_millis_now();
    c.handled = dispatch_command(app_, name, args_json, responder);
    c.answered_within_call = responder->answers();
    app_->wait_for_tasks();
    c.finished_ms = *clock::unix_millis_now();
    c.answers = responder->answers();
    return c;
  }

  // Answers of a command given as {"request": REQUEST}.
  Call request(std::string_view name, std::string_view request_json) {
    return call(name, std::string(R"({"request":)") + std::string(request_json) + "}");
  }

  // The answer body with "requestId":"PREFIX-<millis>" checked against the call's time and
  // replaced by "PREFIX-ID", so a test can compare the exact JSON text.
  static std::string with_stable_id(const Call& c, const Answer& a) {
    static const std::regex id(R"re("requestId":"([a-z-]+)-([0-9]+)")re");
    std::smatch m;
    if (!std::regex_search(a.body, m, id)) {
      ADD_FAILURE() << "no request id in " << a.body;
      return a.body;
    }
    const std::int64_t ms = std::stoll(m[2].str());
    EXPECT_GE(ms, c.started_ms) << a.body;
    EXPECT_LE(ms, c.finished_ms) << a.body;
    return std::regex_replace(a.body, id, R"("requestId":"$1-ID")");
  }

  std::shared_ptr<FakeAppHandle> app_;
};

}  // namespace pastelo::testing
