// Measures the update subsystem for bench/update/run-update-bench: one measurement per
// process so the peak memory of each is its own. Prints "key=value" lines.
//   update_bench download URL EXPECTED_SHA256 CA_FILE   download_update (stream + verify)
//   update_bench sha256 FILE                            compute_sha256_hex
//   update_bench check ORIGIN CA_FILE ROUNDS            check_update against the server
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_app_handle.hpp"
#include "update/check.hpp"
#include "update/digest.hpp"
#include "update/download.hpp"

using namespace pastelo;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ru_maxrss is a high-water mark, in KiB on Linux: it can rise but never falls while the process
// lives. A reading taken before a step is therefore a floor for one taken after it.
long peak_rss_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

UpdateSettings settings_for(const std::string& origin, const std::string& ca) {
  UpdateSettings s = default_update_settings();
  s.release_server_origin = origin;
  s.http.ca_file = ca;
  return s;
}

int usage() {
  std::fprintf(stderr, "usage: update_bench download URL SHA256 CA | sha256 FILE | check ORIGIN CA ROUNDS\n");
  return 2;
}

}  // namespace

// Exit status is 0 for a finished measurement, 1 when the measured operation failed and 2 for a
// wrong call. Results go to stdout only on success, so a caller parsing key=value lines never sees
// half a result.
int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  if (mode == "download" && argc == 5) {
    const std::string url = argv[2];
    auto app = std::make_shared<testing::FakeAppHandle>(settings_for(url.substr(0, url.find('/', 8)), argv[4]));
    // Read after the handle is built but before the download, so that peak_rss_kib minus
    // rss_before_kib is the growth of the peak during the download.
    const long rss_before = peak_rss_kib();
    auto start = Clock::now();
    auto path = download_update(app, url, std::string(argv[3]), "bench", false);
    // Stopped before the result is looked at, so error handling and printing stay out of the
    // figure.
    const double elapsed = seconds_since(start);
    if (!path) {
      std::fprintf(stderr, "download failed: %s\n", path.error().text.c_str());
      return 1;
    }
    std::printf("seconds=%.3f\npeak_rss_kib=%ld\nrss_before_kib=%ld\nevents=%zu\n", elapsed, peak_rss_kib(), rss_before,
                app->events().size());
    return 0;
  }
  if (mode == "sha256" && argc == 3) {
    auto start = Clock::now();
    auto digest = compute_sha256_hex(argv[2]);
    const double elapsed = seconds_since(start);
    if (!digest) {
      std::fprintf(stderr, "%s\n", digest.error().text.c_str());
      return 1;
    }
    std::printf("seconds=%.3f\ndigest=%s\n", elapsed, digest->c_str());
    return 0;
  }
  if (mode == "check" && argc == 5) {
    auto app = std::make_shared<testing::FakeAppHandle>(settings_for(argv[2], argv[3]));
    const int rounds = std::atoi(argv[4]);
    double total = 0;
    // Only check_update itself is timed, and the rounds share one app handle. A single failed
    // round ends the run without an average; otherwise 4 rounds taking 0.02 s in total print
    // 0.005000.
    for (int i = 0; i < rounds; ++i) {
      auto start = Clock::now();
      auto answer = check_update(app);
      total += seconds_since(start);
      if (!answer) {
        std::fprintf(stderr, "check failed: %s\n", answer.error().text.c_str());
        return 1;
      }
    }
    std::printf("seconds_per_check=%.6f\n", total / rounds);
    return 0;
  }
  return usage();
}
