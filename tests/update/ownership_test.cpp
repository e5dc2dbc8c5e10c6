// The update touches only what is its own: clean-up beside the installation and in the
// temporary folder removes only what an update of this program made and no running copy
// uses, and one updater at a time works on an installation, across processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>

#include "archive_writer.hpp"
#include "fixtures/child_run.hpp"
#include "support/private_dir.hpp"
#include "support/process.hpp"
#include "update/download.hpp"
#include "update/flow.hpp"
#include "update/install.hpp"
#include "update_test_env.hpp"

namespace pastelo {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::PrintTo;
using testing::read_file;
using testing::TempDir;
using Kind = ArchiveEntry::Kind;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Every file below `dir` with its content (a link as "-> TARGET"), to tell that nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  if (fs::is_symlink(dir)) return {{"", "-> " + fs::read_symlink(dir).string()}};
  if (!fs::is_directory(dir)) return {{"", read_file(dir)}};
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    if (e.is_symlink())
      files[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      files[name + "/"] = "";
    else
      files[name] = read_file(e.path());
  }
  return files;
}

// A version's install tree where every file says which version it belongs to, with enough
// files that unpacking it takes a moment.
std::vector<ArchiveEntry> stamped_tree(const std::string& version) {
  auto entries = testing::install_tree(version);
  entries.push_back({"pastelo/share/version.txt", Kind::file, version});
  entries.push_back({"pastelo/share/data/", Kind::folder, ""});
  for (int i = 0; i < 60; ++i)
    entries.push_back({"pastelo/share/data/" + std::to_string(i), Kind::file, version + std::string(20000, 'd')});
  return entries;
}

class Ownership : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.platform = "linux";
    settings_.trial_run_limit = std::chrono::seconds(60);
    testing::write_installation(dir(), "0.1.0");
    testing::write_file(dir() / "share/version.txt", "0.1.0");
    for (int i = 0; i < 60; ++i)
      testing::write_file(dir() / "share/data" / std::to_string(i), "0.1.0" + std::string(20000, 'd'));
    settings_.executable_path = (dir() / "bin/pastelo-app").string();
    auto found = find_install_target(settings_);
    ASSERT_TRUE(found) << found.error();
    target_ = *found;
  }
  fs::path opt() const { return root_.path() / "opt"; }
  fs::path dir() const { return opt() / "pastelo"; }
  std::string image(const std::string& version) {
    const fs::path path = root_.path() / ("image-" + version + ".tar.gz");
    if (!fs::exists(path)) testing::write_archive(path, stamped_tree(version));
    return path.string();
  }
  // An update killed after it staged its copy: what it left beside the installation.
  void leave_an_interrupted_update() {
    const std::string path = image("0.2.0");
    const auto before = names_in(opt());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      (void)install_update(settings_, target_, path, "0.2.0", [](std::string_view at) {
        if (at == "trial run") ::kill(::getpid(), SIGKILL);
      });
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the update was not interrupted";
    ASSERT_GT(names_in(opt()).size(), before.size()) << "nothing staged beside the installation";
  }

  TempDir root_;
  UpdateSettings settings_;
  InstallTarget target_;
};

// ---------------------------------------------------------------------------------------
// Neighbours of the installation that look like leftovers but are not ours

struct Neighbour {
  const char* name;
  const char* at;  // beside the installation
  // Makes it; `elsewhere` is a folder of the test outside opt/.
  std::function<void(const fs::path& at, const fs::path& elsewhere)> plant;
  bool needs_root = false;
};

class OwnershipPlanted : public Ownership, public ::testing::WithParamInterface<Neighbour> {};

TEST_P(OwnershipPlanted, CleanUpRemovesOnlyTheInterruptedUpdate) {
  const Neighbour& n = GetParam();
  if (n.needs_root && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another account";
  const fs::path elsewhere = root_.path() / "elsewhere";
  testing::write_file(elsewhere / "kept.txt", "the user's");
  n.plant(opt() / n.at, elsewhere);
  const auto planted = snapshot(opt() / n.at);
  const auto outside = snapshot(elsewhere);
  leave_an_interrupted_update();

  remove_install_leftovers(settings_);
  EXPECT_EQ(names_in(opt()), (std::vector<std::string>{n.at, "pastelo"}));
  EXPECT_EQ(snapshot(opt() / n.at), planted);
  EXPECT_EQ(snapshot(elsewhere), outside);
  EXPECT_EQ(read_file(dir() / "share/version.txt"), "0.1.0");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnershipPlanted,
    ::testing::Values(
        Neighbour{"TheUsersBackupFolder", ".pastelo-update-backup",
                  [](const fs::path& at, const fs::path&) { testing::write_file(at / "photo.jpg", "jpeg"); }},
        Neighbour{"TheUsersPhotosFolder", ".pastelo-update-photos",
                  [](const fs::path& at, const fs::path&) { testing::write_file(at / "a/b.png", "png"); }},
        Neighbour{"AnEmptyFolderOfTheUser", ".pastelo-update-Qw3rty",
                  [](const fs::path& at, const fs::path&) { fs::create_directories(at); }},
        Neighbour{"AFileWithTheStagingName", ".pastelo-update-Xy1234",
                  [](const fs::path& at, const fs::path&) { testing::write_file(at, "notes"); }},
        Neighbour{"ALinkWithTheStagingName", ".pastelo-update-Ab12Cd",
                  [](const fs::path& at, const fs::path& elsewhere) { fs::create_symlink(elsewhere, at); }},
        // Made as an update makes them, marker and all, but another account's.
        Neighbour{"AnotherAccountsStagedCopy", ".pastelo-update-Zz9876",
                  [](const fs::path& at, const fs::path&) {
                    auto made = PrivateDir::create(at.parent_path().string(), ".pastelo-update-");
                    ASSERT_TRUE(made) << made.error();
                    testing::write_file(fs::path(made->path()) / "pastelo/data.txt", "theirs");
                    fs::rename(made->path(), at);  // `made` then has nothing left to remove
                    testing::give_to_unprivileged_user(at);
                  },
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Download folders in the temporary directory

class DownloadLeftovers : public testing::UpdateTest {
 protected:
  fs::path tmp() const { return download_dir_.path(); }
  void run_clean_up() {
    auto s = settings();
    s.platform = "linux";
    s.executable_path = (install_root() / "opt/pastelo/bin/pastelo-app").string();
    testing::write_installation(install_root() / "opt/pastelo", "0.1.0");
    use_settings(s);
    start_leftover_cleanup(app_);
    app_->wait_for_tasks();
  }
};

// A download's folder is a PrivateDir (see download.hpp): a child makes one as the download
// does, writes part of an image into it and is killed, or stays until told to end.
class DownloadInAChild {
 public:
  explicit DownloadInAChild(bool killed) {
    int ready[2], go[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(go), 0);
    pid_ = fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);  // its end of the wait: closed by the parent, or by the parent's end
      auto folder = PrivateDir::create(download_directory(), "pastelo-update-");
      if (!folder) _exit(2);
      testing::write_file(fs::path(folder->path()) / "Pastelo-0.2.0.zip", std::string(100000, 'z'));
      if (killed) ::kill(::getpid(), SIGKILL);
      char c = 0;
      (void)!::write(ready[1], "r", 1);
      (void)!::read(go[0], &c, 1);
      _exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    go_ = go[1];
    char c = 0;
    if (!killed) {
      EXPECT_EQ(::read(ready[0], &c, 1), 1) << "the download did not begin";
    }
    ::close(ready[0]);
    if (killed) finish();
  }
  ~DownloadInAChild() { finish(); }
  void finish() {
    if (go_ >= 0) ::close(go_);
    go_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
};

TEST_F(DownloadLeftovers, TheNextStartRemovesAKilledDownloadAndNothingElse) {
  testing::write_file(tmp() / "pastelo-update-backup/notes.txt", "the user's");
  fs::create_directories(tmp() / "pastelo-update-Ab12Cd");
  DownloadInAChild killed(true);
  const auto names = names_in(tmp());
  ASSERT_EQ(names.size(), 3u);

  DownloadInAChild running(false);
  std::vector<std::string> running_folder;
  for (const auto& name : names_in(tmp()))
    if (std::find(names.begin(), names.end(), name) == names.end()) running_folder.push_back(name);
  ASSERT_EQ(running_folder.size(), 1u);

  run_clean_up();
  auto kept = std::vector<std::string>{"pastelo-update-Ab12Cd", "pastelo-update-backup", running_folder[0]};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names_in(tmp()), kept)
      << "the killed download's folder goes; the user's folders and the running download's stay";
  EXPECT_EQ(read_file(tmp() / "pastelo-update-backup/notes.txt"), "the user's");

  running.finish();
  run_clean_up();
  EXPECT_EQ(names_in(tmp()), (std::vector<std::string>{"pastelo-update-Ab12Cd", "pastelo-update-backup"}));
}

// ---------------------------------------------------------------------------------------
// A second process while one installs

// install_update in a child process that stops at `step` until told to go on.
class PausedInstall {
 public:
  PausedInstall(const UpdateSettings& settings, const InstallTarget& target, const std::string& image,
                const std::string& version, const std::string& step) {
    int ready[2], go[2], report[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(go), 0);
    EXPECT_EQ(::pipe(report), 0);
    pid_ = fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      ::close(report[0]);
      auto done = install_update(settings, target, image, version, [&](std::string_view at) {
        if (at != step) return;
        char c = 0;
        (void)!::write(ready[1], "r", 1);
        (void)!::read(go[0], &c, 1);
      });
      const std::string text = done ? "" : done.error().text;
      (void)!::write(report[1], text.data(), text.size());
      _exit(done ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    ::close(report[1]);
    ready_ = ready[0];
    go_ = go[1];
    report_ = report[0];
  }
  ~PausedInstall() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {ready_, go_, report_}) ::close(fd);
  }
  bool reached() {
    char c = 0;
    return ::read(ready_, &c, 1) == 1;
  }
  // Lets it go on; its error text, empty when it installed.
  std::string finish() {
    (void)!::write(go_, "g", 1);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(report_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (!WIFEXITED(status)) return "the installing process died";
    return WEXITSTATUS(status) == 0 ? "" : text.empty() ? "failed" : text;
  }

 private:
  pid_t pid_ = -1;
  int ready_ = -1, go_ = -1, report_ = -1;
};

struct SecondProcess {
  const char* name;
  const char* step;  // where the first one is when the second acts
  std::function<Status(Ownership&)> act;
  const char* error;  // of the second one; null: it succeeds
};

class OwnershipSecondProcess : public Ownership, public ::testing::WithParamInterface<SecondProcess> {
 public:
  Status clean_up() {
    remove_install_leftovers(settings_);
    return {};
  }
  Status update_too() { return install_update(settings_, target_, image("0.3.0"), "0.3.0"); }
};

TEST_P(OwnershipSecondProcess, LeavesTheFirstOneItsInstallation) {
  const SecondProcess& p = GetParam();
  PausedInstall first(settings_, target_, image("0.2.0"), "0.2.0", p.step);
  ASSERT_TRUE(first.reached()) << "the first update did not reach " << p.step;
  auto second = testing::run_in_child([&] { return p.act(*this); }, std::chrono::minutes(2));
  ASSERT_TRUE(second) << "the second process did not finish";
  if (p.error)
    EXPECT_EQ(second->error, p.error);
  else
    EXPECT_TRUE(second->ok) << second->error;

  EXPECT_EQ(first.finish(), "") << "the first update";
  EXPECT_EQ(read_file(dir() / "share/version.txt"), "0.2.0");
  EXPECT_EQ(read_file(dir() / "share/data/59"), "0.2.0" + std::string(20000, 'd'));
  remove_install_leftovers(settings_);
  EXPECT_EQ(names_in(opt()), std::vector<std::string>{"pastelo"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnershipSecondProcess,
    ::testing::Values(
        SecondProcess{"CleansUpWhileTheFirstStages", "staging",
                      [](Ownership& t) { return static_cast<OwnershipSecondProcess&>(t).clean_up(); }, nullptr},
        SecondProcess{"CleansUpWhileTheFirstTriesItsCopy", "trial run",
                      [](Ownership& t) { return static_cast<OwnershipSecondProcess&>(t).clean_up(); }, nullptr},
        SecondProcess{"UpdatesToo", "trial run",
                      [](Ownership& t) { return static_cast<OwnershipSecondProcess&>(t).update_too(); },
                      "Cannot update: another running Pastelo is updating this copy; try again when it has finished"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Two app processes on one installed copy, one of them updating it again and again

// What a start of the installed copy sees: the version it runs, and whether every file of
// the folder belongs to that version, read through one open descriptor of the folder. A
// check that a swap overtook (the folder it read is no longer the installed one, and a
// later clean-up may have removed it) says nothing about the installation: none.
std::optional<Status> check_one_whole_version(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail("the installed folder is missing");
  const fs::path held = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
  auto run = run_program({(held / "bin/pastelo-app").string(), "--version"},
                         {.capture_output = true, .time_limit = std::chrono::minutes(1)});
  Status result;
  const std::string version = read_file(held / "share/version.txt");
  if (!run || !run->succeeded)
    result = fail("the installed copy does not start");
  else if (run->output != "pastelo-app " + version + "\n")
    result = fail("it starts as " + run->output + " in a folder of version " + version);
  else if (read_file(held / testing::INSTALLATION_MARKER_PATH) != testing::INSTALLATION_MARKER)
    result = fail("version " + version + " has lost its marker");
  else
    for (int i = 0; i < 60 && result; ++i)
      if (read_file(held / "share/data" / std::to_string(i)) != version + std::string(20000, 'd'))
        result = fail("version " + version + " is not whole: share/data/" + std::to_string(i));
  struct stat checked {
  }, installed{};
  const bool overtaken = !result && (::fstat(fd, &checked) != 0 || ::stat(dir.c_str(), &installed) != 0 ||
                                     checked.st_ino != installed.st_ino);
  ::close(fd);
  if (overtaken) return std::nullopt;
  return result;
}

TEST_F(Ownership, TwoProcessesOneUpdatingInALoopKeepOneWholeVersionAndTouchNothingElse) {
  constexpr int kUpdates = 12;
  const fs::path elsewhere = root_.path() / "elsewhere";
  testing::write_file(elsewhere / "kept.txt", "the user's");
  testing::write_file(opt() / ".pastelo-update-backup/photo.jpg", "jpeg");
  fs::create_symlink(elsewhere, opt() / ".pastelo-update-Ab12Cd");
  testing::write_file(opt() / "other-app/bin/tool", "another program");
  const auto planted = snapshot(opt() / ".pastelo-update-backup");
  const auto others = snapshot(opt() / "other-app");
  for (int i = 0; i < kUpdates; ++i) image("0." + std::to_string(i + 2) + ".0");

  // The second app: starts (its clean-up), checks what it runs, over and over, until the
  // updater is done.
  const fs::path done_flag = root_.path() / "updater-done";
  const pid_t second = fork();
  ASSERT_GE(second, 0);
  if (second == 0) {
    int starts = 0;
    while (!fs::exists(done_flag) || starts < 3) {
      remove_install_leftovers(settings_);
      auto whole = check_one_whole_version(dir());
      if (!whole) continue;  // a swap overtook the check: start again
      if (!*whole) {
        std::fprintf(stderr, "second process, start %d: %s\n", starts, whole->error().text.c_str());
        _exit(1);
      }
      ++starts;
    }
    _exit(0);
  }
  // The updating app: each update, then its restart's clean-up.
  auto updater = testing::run_in_child(
      [&]() -> Status {
        for (int i = 0; i < kUpdates; ++i) {
          const std::string version = "0." + std::to_string(i + 2) + ".0";
          // The second app may hold the installation for its clean-up a moment.
          Status installed;
          for (int attempt = 0; attempt < 200; ++attempt) {
            installed = install_update(settings_, target_, image(version), version);
            if (installed || installed.error().kind != InstallError::another_updater) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
          if (!installed) return fail("update to " + version + ": ", installed.error());
          remove_install_leftovers(settings_);
        }
        return {};
      },
      std::chrono::minutes(10));
  testing::write_file(done_flag, "");
  int status = 0;
  waitpid(second, &status, 0);
  ASSERT_TRUE(updater) << "the updating process did not finish";
  EXPECT_TRUE(updater->ok) << updater->error;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process saw a broken installation";

  remove_install_leftovers(settings_);
  EXPECT_EQ(read_file(dir() / "share/version.txt"), "0." + std::to_string(kUpdates + 1) + ".0");
  const auto whole = check_one_whole_version(dir());
  ASSERT_TRUE(whole);
  EXPECT_TRUE(*whole) << whole->error();
  fs::remove(done_flag);
  EXPECT_EQ(names_in(opt()),
            (std::vector<std::string>{".pastelo-update-Ab12Cd", ".pastelo-update-backup", "other-app", "pastelo"}));
  EXPECT_EQ(snapshot(opt() / ".pastelo-update-backup"), planted);
  EXPECT_EQ(snapshot(opt() / "other-app"), others);
  EXPECT_EQ(read_file(elsewhere / "kept.txt"), "the user's");
}

}  // namespace
}  // namespace pastelo
