// Time of one load_config and one save_config, beside the floor of the same file work
// done with bare system calls (read the bytes; write a temp file and rename it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/store.hpp"

using namespace pastelo;

namespace {

// The static initialiser runs on the first call alone, so every benchmark in the process shares
// one directory and one stored configuration. Each benchmark calls this itself, and so none
// depends on the order they run in.
std::filesystem::path prepare() {
  static std::filesystem::path dir = [] {
    char pattern[] = "/tmp/pastelo-config-bench-XXXXXX";
    std::filesystem::path d = mkdtemp(pattern);
    setenv("PASTELO_CONFIG_DIR", d.c_str(), 1);
    AppConfig c;
    c.save_path = "/home/user/Downloads";
    c.locale = "zh-CN";
    c.announcement = AnnouncementConfig{"新版本上线", "详情", "查看", "https://norvale.app/news"};
    c.last_known_version = "1.2.0";
    c.last_known_changelog = std::vector<std::string>{"修复若干问题", "新的画笔", "更快的启动"};
    c.last_update_check = "2026-12-15T08:00:00.123+00:00";
    c.last_known_force = false;
    (void)save_config(c);
    return d;
  }();
  return dir;
}

// The set-up stays outside the loop, which is the only part that is timed.
void BM_LoadConfig(benchmark::State& state) {
  prepare();
  for (auto _ : state) benchmark::DoNotOptimize(load_config());
}

// The configuration is loaded once before the loop, so a round pays for the save alone.
void BM_SaveConfig(benchmark::State& state) {
  prepare();
  auto config = load_config().value();
  for (auto _ : state) benchmark::DoNotOptimize(save_config(config));
}

// Opening and closing belong to the timed work. The single read takes at most the 8192 bytes of
// the buffer.
void BM_FloorReadFile(benchmark::State& state) {
  auto path = prepare() / "config.json";
  char buf[8192];
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY);
    benchmark::DoNotOptimize(::read(fd, buf, sizeof buf));
    ::close(fd);
  }
}

// The text is serialised before the loop, which leaves only system calls to time. The result goes
// to floor.json, so config.json stays as the other benchmarks expect it.
void BM_FloorWriteRename(benchmark::State& state) {
  auto dir = prepare();
  std::string text = serialize_config(load_config().value());
  auto tmp = dir / "floor.tmp", dst = dir / "floor.json";
  for (auto _ : state) {
    // The rename takes the temporary name away, so each round creates the file anew.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    benchmark::DoNotOptimize(::write(fd, text.data(), text.size()));
    ::rename(tmp.c_str(), dst.c_str());
    ::close(fd);
  }
}

}  // namespace

BENCHMARK(BM_LoadConfig);
BENCHMARK(BM_FloorReadFile);
BENCHMARK(BM_SaveConfig);
BENCHMARK(BM_FloorWriteRename);
BENCHMARK_MAIN();
