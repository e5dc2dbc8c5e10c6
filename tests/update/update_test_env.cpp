/*
 * Sets up the world the update tests run in and tears it down again. SetUp points the
 * configuration and download folders at per-test directories through environment variables, starts
 * log capture and plants a running copy before it builds the application handle from settings(). A
 * test then shapes a manifest, publishes it on the test server and reads back events, stored
 * configuration and log lines. Other helpers provoke system failures: an immutable folder, a
 * seccomp filter, and fake programs put first on PATH. Environment and log sink belong to the
 * whole process, so two fixtures must not be active in it at once.
 */
#include "update_test_env.hpp"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <openssl/evp.h>

#include "config/store.hpp"
#include "support/log.hpp"

namespace pastelo::testing {

LogCapture::LogCapture() {
  // The sink captures copies of the shared pointers, not `this`, so mutex and vector outlive the
  // LogCapture if a thread is still inside the sink during destruction.
  auto mutex = mutex_;
  auto lines = lines_;
  log::set_sink_for_tests([mutex, lines](std::string_view line) {
    std::lock_guard lock(*mutex);
    lines->emplace_back(line);
  });
}

LogCapture::~LogCapture() { log::set_sink_for_tests(nullptr); }

std::vector<std::string> LogCapture::lines() {
  std::lock_guard lock(*mutex_);
  // A copy made under the lock: callers can walk it while other threads go on logging.
  return *lines_;
}

std::vector<std::string> LogCapture::matching(std::string_view part) {
  std::vector<std::string> out;
  for (auto& l : lines())
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

nlohmann::json progress(const char* status, int percent, std::optional<std::string> error,
                        std::optional<std::string> reason) {
  // An error that is not given leaves its key out altogether instead of storing null, which
  // matters when a test compares whole payloads.
  nlohmann::json j = nlohmann::json::object();
  if (error) j["error_message"] = *error;
  if (reason) j["error_reason"] = *reason;
  j["progress"] = percent;
  j["status"] = status;
  return j;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened reads as an empty string; process_runs() and
  // FakePrograms::calls() build on that.
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string sha256_hex_of(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    // High half first: byte 0xAF gives 10 and 15, hence "af". SHA-256 sets n to 32, so the result
    // has 64 lower-case digits.
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

void UpdateTest::SetUp() {
  ::setenv("PASTELO_CONFIG_DIR", config_dir_.path().c_str(), 1);
  ::setenv("TMPDIR", download_dir_.path().c_str(), 1);
  // Capture starts before the handle exists, so lines logged during its construction are caught
  // too.
  log_ = std::make_unique<LogCapture>();
  install_running_copy();
  app_ = std::make_shared<FakeAppHandle>(settings());
}

void UpdateTest::TearDown() {
  // First to go, while the log capture and both variables that its tasks may use are still in
  // place.
  app_.reset();  // waits for its tasks
  log_.reset();
  ::unsetenv("PASTELO_CONFIG_DIR");
  ::unsetenv("TMPDIR");
}

UpdateSettings UpdateTest::settings() const {
  UpdateSettings s;
  s.release_server_origin = server_.origin();
  s.app_version = "0.1.0";
  // Fixed whatever system runs the tests, which is why publish_image() works on the manifest's
  // _mac keys.
  s.platform = "macos";
  s.http.ca_file = server_.ca_file();
  // The running copy: a bundle in an applications folder of the test's own.
  s.applications_dir = (install_root_.path() / "Applications").string();
  s.executable_path = (install_root_.path() / "Applications/Pastelo.app/Contents/MacOS/pastelo-app").string();
  s.trial_run_limit = std::chrono::seconds(10);
  return s;
}

unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  // After a failed lstat the zeroed struct yields 0, next to the recorded test failure.
  return st.st_mode & 07777;
}

bool eventually(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Tested before the clock, so even a zero limit gets one try, and a last try follows the final
    // sleep.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool process_runs(pid_t pid) {
  // Signal 0 delivers nothing; it just asks whether the process can be signalled. A zombie still
  // passes, hence the look at its state below.
  if (::kill(pid, 0) != 0) return false;
  // Killed but not yet reaped by its new parent: "Z" after the command's closing parenthesis.
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The command name may itself contain a parenthesis, so the last one counts: in "42 (a)b) Z 1"
  // the state stands two characters after it. An empty or cut-off line counts as running.
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

void set_read_only(const std::filesystem::path& dir, bool read_only) {
  if (::geteuid() != 0) {
    std::filesystem::permissions(dir, std::filesystem::perms(read_only ? 0555 : 0755));
    return;
  }
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << dir;
  int flags = 0;
  // The current flags are read first so that the folder's other attributes survive; just the
  // immutable bit changes. It has to be cleared again before the folder can be emptied or deleted.
  EXPECT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
  flags = read_only ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << "immutable attribute of " << dir;
  ::close(fd);
}

bool without_rename_exchange(const std::function<void()>& work) {
#if defined(__x86_64__)
  constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  constexpr std::uint32_t rename_exchange = 2;
  // Jump offsets count the instructions to skip. A foreign architecture falls into the first
  // ALLOW, since its call numbers differ. Any call but renameat2 skips three, to the last ALLOW.
  // For renameat2 the flags are tested as bits: with the exchange bit set the call gets EINVAL,
  // otherwise one instruction is skipped and it is allowed.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),  // flags, low half
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, rename_exchange, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  bool filtered = false;
  // An installed filter cannot be removed, so it goes on a thread that ends with `work`. Without
  // privileges the kernel accepts a filter only after no_new_privs, hence the order of the two
  // calls.
  std::thread thread([&] {
    // Both settings hold for this thread and what it starts, never for the rest of the test.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      return;
    filtered = true;
    work();
  });
  thread.join();
  return filtered;
}

void write_program(const std::filesystem::path& path, std::string_view script) {
  std::filesystem::create_directories(path.parent_path());
  write_file(path, script);
  std::filesystem::permissions(path, std::filesystem::perms(0755));
}

std::string version_program(std::string_view version) {
  return "#!/bin/sh\necho \"pastelo-app " + std::string(version) + "\"\n";
}

void write_installation(const std::filesystem::path& dir, std::string_view version) {
  write_program(dir / "bin/pastelo-app", version_program(version));
  write_file(dir / INSTALLATION_MARKER_PATH, INSTALLATION_MARKER);
}

void UpdateTest::install_running_copy() const {
  // Path and version must match executable_path and app_version in settings().
  write_program(install_root_.path() / "Applications/Pastelo.app/Contents/MacOS/pastelo-app", version_program("0.1.0"));
}

void UpdateTest::use_settings(const UpdateSettings& s) {
  const std::string language = app_->system_language;
  // The old handle is released before its successor is built, so the two do not overlap. The
  // language is carried over because it is set on the handle, not in the settings.
  app_.reset();
  app_ = std::make_shared<FakeAppHandle>(s);
  app_->system_language = language;
}

nlohmann::ordered_json UpdateTest::manifest(const std::string& version, bool force) const {
  // file_hash_mac is absent until publish_image() adds it.
  return {{"version", version},
          {"force", force},
          {"changelog", {"Faster brushes", "New colours"}},
          {"download_url", server_.url("/pastelo/Pastelo-" + version + ".zip")},
          {"download_url_mac", server_.url("/pastelo/Pastelo-" + version + ".dmg")},
          {"file_hash", nullptr}};
}

void UpdateTest::publish(const nlohmann::ordered_json& m) const { server_.put("/pastelo/update.json", m.dump()); }

void UpdateTest::publish_text(std::string_view text) const { server_.put("/pastelo/update.json", text); }

// Changes the manifest in memory only: call publish() afterwards, or the served manifest lacks the
// digest.
void UpdateTest::publish_image(nlohmann::ordered_json& m, std::string_view bytes) const {
  const std::string url = m["download_url_mac"];
  // Cutting off the origin leaves the server path, such as /pastelo/Pastelo-0.2.0.dmg; the URL
  // must therefore start with this server's origin.
  server_.put(url.substr(server_.origin().size()), bytes);
  m["file_hash_mac"] = sha256_hex_of(bytes);
}

void UpdateTest::seed(const AppConfig& config) const {
  auto saved = save_config(config);
  // A failed ASSERT leaves this function, not the calling test, which runs on.
  ASSERT_TRUE(saved) << saved.error();
}

AppConfig UpdateTest::stored() const {
  auto c = load_config();
  EXPECT_TRUE(c) << c.error();
  return c ? *c : AppConfig{};
}

std::vector<nlohmann::json> UpdateTest::payloads(std::string_view event) const {
  std::vector<nlohmann::json> out;
  for (auto& e : app_->events_named(event)) out.push_back(nlohmann::json::parse(e.payload));
  return out;
}

bool FakePrograms::usable() {
  std::error_code ec;
  std::filesystem::create_directories("/Volumes", ec);
  return !ec && ::access("/Volumes", W_OK) == 0;
}

FakePrograms::FakePrograms() {
  static std::atomic<int> counter{0};
  // The process id separates test processes running in parallel, the counter several objects
  // within one.
  mount_point_ = "/Volumes/pastelo-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const char* path = std::getenv("PATH");
  saved_path_ = path ? path : "";
  ::setenv("PATH", (std::string(PASTELO_FAKE_BIN_DIR) + ":" + saved_path_).c_str(), 1);
  ::setenv("PASTELO_FAKE_LOG", (work_.path() / "calls.log").c_str(), 1);
  ::setenv("PASTELO_FAKE_APPLICATIONS_DIR", apps_.path().c_str(), 1);
  ::setenv("PASTELO_FAKE_MOUNT_POINT", mount_point_.c_str(), 1);
  ::setenv("PASTELO_FAKE_IMAGE_INFO", (work_.path() / "image-info").c_str(), 1);
}

FakePrograms::~FakePrograms() {
  ::setenv("PATH", saved_path_.c_str(), 1);
  // Includes the switches tests turn on through set(). A new one belongs in this list, or it leaks
  // into the next test.
  for (const char* name : {"PASTELO_FAKE_LOG", "PASTELO_FAKE_APPLICATIONS_DIR", "PASTELO_FAKE_MOUNT_POINT",
                           "PASTELO_FAKE_IMAGE_CONTENTS", "PASTELO_FAKE_ATTACH_OUTPUT", "PASTELO_FAKE_HDIUTIL_FAIL",
                           "PASTELO_FAKE_CP_FAIL", "PASTELO_FAKE_IMAGE_INFO", "PASTELO_FAKE_HDIUTIL_HANG"})
    ::unsetenv(name);
  std::error_code ec;
  // The mount point lies outside the temporary folders, so it is removed by hand; the error code
  // keeps the destructor from throwing.
  std::filesystem::remove_all(mount_point_, ec);
}

std::vector<std::vector<std::string>> FakePrograms::calls() const {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(read_file(work_.path() / "calls.log"));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> call;
    std::size_t start = 0;
    for (;;) {
      auto tab = line.find('\t', start);
      // On the last field tab is npos and the length huge, which substr cuts at the line's end.
      // "cp\ta\tb" becomes cp, a, b; empty arguments stay as empty strings.
      call.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    out.push_back(std::move(call));
  }
  return out;
}

}  // namespace pastelo::testing
