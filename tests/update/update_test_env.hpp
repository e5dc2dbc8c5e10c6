#pragma once
// What every update test stands on: a real TLS release server, a recording application
// handle, and per-test PASTELO_CONFIG_DIR and TMPDIR; plus the fake hdiutil/cp on PATH.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "fake_app_handle.hpp"
#include "test_release_server.hpp"

namespace pastelo::testing {

// Table rows print as their name in test output (bring in with a using-declaration).
template <class Row>
requires requires(const Row& r) { r.name; }
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Diagnostic lines written while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> lines();
  // Lines containing `part`.
  std::vector<std::string> matching(std::string_view part);

 private:
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::string>> lines_ = std::make_shared<std::vector<std::string>>();
};

// An "update-progress" payload as the page receives it.
nlohmann::json progress(const char* status, int percent, std::optional<std::string> error = std::nullopt,
                        std::optional<std::string> reason = std::nullopt);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);
std::string sha256_hex_of(std::string_view bytes);
// Runs `work` with writes past `bytes` failing (EFBIG), the way a full disk fails them.
template <class Work>
auto with_file_size_limit(rlim_t bytes, Work&& work) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  rlimit limited = before;
  limited.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limited);
  auto result = work();
  ::setrlimit(RLIMIT_FSIZE, &before);
  return result;
}

// Mode bits (07777) of a file, not following a link.
unsigned mode_of(const std::filesystem::path& path);

// Polls `condition` until it holds or `limit` has passed; whether it held. For waits on
// other processes, with limits generous enough for a loaded machine.
bool eventually(std::chrono::milliseconds limit, const std::function<bool()>& condition);

// Whether process `pid` still runs (a zombie no longer does).
bool process_runs(pid_t pid);

// Makes the folder read-only for this process, or writable again. As root, whom modes do
// not stop, with the immutable attribute.
void set_read_only(const std::filesystem::path& dir, bool read_only);

// Runs `work` on a thread (and the threads it starts) for which renameat2 refuses
// RENAME_EXCHANGE with EINVAL, as FUSE, NFS and CIFS do. False when the filter could not
// be set (then `work` did not run).
[[nodiscard]] bool without_rename_exchange(const std::function<void()>& work);

// An executable file (a shell script) at `path`, folders made.
void write_program(const std::filesystem::path& path, std::string_view script);
// A stand-in pastelo-app that answers --version with `version`.
std::string version_program(std::string_view version);

// The installation marker as cmake --install writes it, word for word: its place and
// format are a promise to every copy that must recognise an installation.
inline constexpr std::string_view INSTALLATION_MARKER_PATH = "share/com.norvale.pastelo-app/installation";
inline constexpr std::string_view INSTALLATION_MARKER =
    "# A Pastelo installation: updates and the uninstaller recognise this folder by this file.\n"
    "product=com.norvale.pastelo-app\n"
    "layout=1\n";
// An installed copy of `version` at DIR as cmake --install makes it: bin/pastelo-app
// answering --version and the installation marker.
void write_installation(const std::filesystem::path& dir, std::string_view version);

class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:  // table rows arrange the fixture through these
  UpdateSettings settings() const;
  // Replaces the handle, e.g. after changing settings.
  void use_settings(const UpdateSettings& s);

  // A manifest offering `version` with an image at /pastelo/Pastelo-VERSION.dmg.
  nlohmann::ordered_json manifest(const std::string& version, bool force = false) const;
  void publish(const nlohmann::ordered_json& manifest) const;
  void publish_text(std::string_view text) const;
  // Publishes `bytes` as the image of `manifest` and sets its file_hash_mac.
  void publish_image(nlohmann::ordered_json& manifest, std::string_view bytes) const;
  std::string image_path() const { return "/pastelo/Pastelo-0.2.0.dmg"; }

  // The running copy settings() names: Applications/Pastelo.app answering 0.1.0.
  void install_running_copy() const;
  const std::filesystem::path& install_root() const { return install_root_.path(); }

  void seed(const AppConfig& config) const;
  AppConfig stored() const;

  // Payloads of the recorded events of that name, parsed.
  std::vector<nlohmann::json> payloads(std::string_view event) const;

  TempDir config_dir_;
  TempDir download_dir_;
  TempDir install_root_;
  TestReleaseServer server_;
  std::unique_ptr<LogCapture> log_;
  std::shared_ptr<FakeAppHandle> app_;
};

// The fake hdiutil and cp first on PATH, recording into a per-test log; copies meant
// for /Applications land in applications_dir(). Needs a writable /Volumes (root here).
class FakePrograms {
 public:
  FakePrograms();
  ~FakePrograms();
  static bool usable();  // /Volumes can be created and written
  const std::string& mount_point() const { return mount_point_; }
  std::filesystem::path applications_dir() const { return apps_.path(); }
  std::filesystem::path work_dir() const { return work_.path(); }
  // Each call: program name, then its arguments.
  std::vector<std::vector<std::string>> calls() const;
  void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

 private:
  TempDir apps_;
  TempDir work_;
  std::string mount_point_;
  std::string saved_path_;
};

}  // namespace pastelo::testing
