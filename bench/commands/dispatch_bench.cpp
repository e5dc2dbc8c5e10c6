// Cost of one dispatch_command round, from the call to the answer: a main-thread command
// (ping) and an async command (get_settings, on an asio::thread_pool as in the shell).
// Each is printed beside the floor of the same work done without dispatch, as ratios.
//   commands_bench [ROUNDS]   (default 20000; get_settings runs a quarter of them)
#include <stdlib.h>

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "commands/dispatch.hpp"
#include "config/store.hpp"
#include "ipc/envelope.hpp"
#include "ipc/records.hpp"

using namespace pastelo;
using Clock = std::chrono::steady_clock;

namespace {

class NoPicker : public FolderPicker {
 public:
  void pick_folder(const FolderPickerOptions&, std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
};
class NoOpener : public UrlOpener {
 public:
  Status open(std::string_view) override { return {}; }
};

// Only what the two commands use: spawn on a real pool; the calling thread is "main".
class PoolAppHandle : public AppHandle {
 public:
  asio::thread_pool pool{2};

 protected:
  Status emit_impl(std::string_view, std::string) override { return {}; }
  void spawn_impl(std::function<void()> task) override { asio::post(pool, std::move(task)); }
  void spawn_long_impl(std::function<void()> task) override { std::thread(std::move(task)).detach(); }
  void run_on_main_impl(std::function<void()> fn) override { fn(); }
  bool has_window_impl(std::string_view) override { return true; }
  Status show_window_impl(std::string_view) override { return {}; }
  Status hide_window_impl(std::string_view) override { return {}; }
  Status focus_window_impl(std::string_view) override { return {}; }
  void on_window_event_impl(std::string_view, std::function<CloseDecision(const WindowEvent&)>) override {}
  bool has_tray_impl(std::string_view) override { return true; }
  Status set_tray_menu_impl(std::string_view, const std::vector<MenuItem>&) override { return {}; }
  void on_tray_menu_event_impl(std::function<void(std::string_view)>) override {}
  void exit_impl(int) override {}
  void restart_impl(const std::string&) override {}
  FolderPicker& folder_picker_impl() override { return picker_; }
  UrlOpener& url_opener_impl() override { return opener_; }
  const UpdateSettings& update_settings_impl() const override { return settings_; }
  std::string system_language_impl() const override { return "C"; }

 public:
  void set_update_settings(UpdateSettings settings) { settings_ = std::move(settings); }

 private:
  NoPicker picker_;
  NoOpener opener_;
  UpdateSettings settings_;
};

// Wakes the waiting caller when the answer arrives, the way the shell's hand-over does.
class SignallingResponder : public Responder {
 public:
  std::atomic<int> answers{0};
  std::string last_body;
  void resolve(std::string json) override { done(json); }
  void reject_json(std::string json) override { done(json); }
  void reject_text(std::string text) override { done(text); }
  void wait_for(int n) {
    for (int seen = answers.load(); seen < n; seen = answers.load()) answers.wait(seen);
  }

 private:
  void done(const std::string& body) {
    last_body = body;
    answers.fetch_add(1);
    answers.notify_one();
  }
};

struct Figures {
  double median_us;
  double p99_us;
};

Figures measure(int rounds, const std::function<void()>& round) {
  for (int i = 0; i < std::max(100, rounds / 20); ++i) round();  // warm-up
  std::vector<double> us(rounds);
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    round();
    us[i] = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

void print(const char* name, Figures f, const Figures* floor) {
  std::printf("  %-44s median %8.2f us   p99 %8.2f us", name, f.median_us, f.p99_us);
  if (floor)
    std::printf("   x%.2f median, x%.2f p99 of floor", f.median_us / floor->median_us, f.p99_us / floor->p99_us);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
  char pattern[] = "/tmp/pastelo-commands-bench-XXXXXX";
  const std::filesystem::path dir = mkdtemp(pattern);
  setenv("PASTELO_CONFIG_DIR", dir.c_str(), 1);
  AppConfig stored;
  stored.save_path = "/home/user/Downloads";
  stored.announcement = AnnouncementConfig{"新版本上线", "详情", "查看", "https://norvale.app/news"};
  if (!save_config(stored)) return 1;

  auto app = std::make_shared<PoolAppHandle>();
  AppHandlePtr handle = app;
  auto responder = std::make_shared<SignallingResponder>();
  const std::string ping_args = R"({"request":{"message":"hello"}})";
  const std::string settings_args = R"({"request":{}})";
  int expected = 0;

  std::printf("dispatch_command round, %d rounds (ping) and %d rounds (get_settings):\n", rounds, rounds / 4);

  // Main thread: the answer is given before dispatch_command returns.
  const Figures ping = measure(rounds, [&] {
    dispatch_command(handle, "ping", ping_args, responder);
    responder->wait_for(++expected);
  });
  // Floor: the JSON work any command does — parse the arguments, write an envelope.
  const Figures ping_floor = measure(rounds, [&] {
    auto args = nlohmann::json::parse(ping_args);
    const std::string body =
        success_envelope(to_json(PingData{1714557600123}), "pong: " + args["request"]["message"].get<std::string>(),
                         "ping-1714557600000");
    responder->resolve(body);
    responder->wait_for(++expected);
  });

  // Async: posted to the pool, answered from a worker, the caller wakes on the answer.
  const Figures settings = measure(rounds / 4, [&] {
    dispatch_command(handle, "get_settings", settings_args, responder);
    responder->wait_for(++expected);
  });
  if (!responder->last_body.starts_with(R"({"code":"000001")")) {
    std::fprintf(stderr, "get_settings did not succeed: %s\n", responder->last_body.c_str());
    return 1;
  }
  // Floors: the pool hop with the configuration load it cannot avoid, and the bare hop.
  const Figures hop_load = measure(rounds / 4, [&] {
    asio::post(app->pool, [&] {
      auto config = load_config();
      responder->resolve(config ? *config->save_path : config.error().text);
    });
    responder->wait_for(++expected);
  });
  const Figures hop = measure(rounds, [&] {
    asio::post(app->pool, [&] { responder->resolve("{}"); });
    responder->wait_for(++expected);
  });

  // The same while eight checks and a start wait on a server that never answers: the
  // commands that answer the page must not queue behind network time.
  const int silent = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(silent, 64) != 0 ||
      getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return 1;
  auto hanging = default_update_settings();
  hanging.release_server_origin = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  hanging.manifest_timeout = std::chrono::seconds(3);
  app->set_update_settings(hanging);
  auto ignored = std::make_shared<SignallingResponder>();
  for (int i = 0; i < 8; ++i) dispatch_command(handle, "check_update", settings_args, ignored);
  dispatch_command(handle, "start_update", settings_args, ignored);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // all of them are waiting now
  const Figures settings_busy = measure(rounds / 8, [&] {
    dispatch_command(handle, "get_settings", settings_args, responder);
    responder->wait_for(++expected);
  });

  print("ping (main thread)", ping, &ping_floor);
  print("  floor: parse arguments + write envelope", ping_floor, nullptr);
  print("get_settings (async, thread pool)", settings, &hop_load);
  print("  floor: pool hop + load_config", hop_load, nullptr);
  print("  floor: bare pool hop", hop, nullptr);
  print("get_settings while 8 checks + 1 start hang", settings_busy, &settings);
  std::this_thread::sleep_for(std::chrono::seconds(4));  // the hanging tasks time out and end
  close(silent);

  app->pool.join();
  std::filesystem::remove_all(dir);
  return 0;
}
