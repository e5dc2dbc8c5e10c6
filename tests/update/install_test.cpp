// Installation, all or nothing: staging beside the installed copy, the trial run of the
// staged version, the atomic swap, leftovers; the Linux archive rules; the macOS disk image
// with the fake hdiutil and cp first on PATH.
#include "update/install.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

#include "archive_writer.hpp"
#include "fixtures/child_run.hpp"
#include "update/desktop_entry.hpp"
#include "update/unpack.hpp"
#include "update_test_env.hpp"

namespace pastelo {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::FakePrograms;
using testing::PrintTo;
using testing::read_file;
using testing::TempDir;
using Kind = ArchiveEntry::Kind;

// Every name in `dir`, hidden ones included.
std::vector<std::string> names_in(const fs::path& dir) {
  // directory_iterator gives names in no fixed order. Sorting lets tests compare whole lists and
  // puts hidden names, which begin with ".", ahead of names that begin with a letter.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------------------------------
// Where the update goes

const std::string NOT_INSTALLED =
    "Cannot update: this copy of Pastelo was not installed (install it with cmake --install)";

// A copy of the program that no installation holds, with the user's things around it.
fs::path loose_copy(const fs::path& executable) {
  // Writes the program but no installation marker, which is what makes the copy loose. The keyring
  // goes to the share folder beside bin: for home/.local/bin/pastelo-app that is
  // home/.local/share/keyrings, which a swap of home/.local would take away.
  testing::write_program(executable, testing::version_program("0.1.0"));
  testing::write_file(executable.parent_path().parent_path() / "share/keyrings/login.keyring", "secret");
  return executable;
}

// One layout of files and the answer expected for it. The layout is built by a function because
// ROOT is a new temporary folder in each test.
struct LinuxTargetCase {
  const char* name;
  // Lays out the copy under ROOT; returns the running executable's path.
  std::function<fs::path(const fs::path& root)> arrange;
  const char* dir;  // the installation, below ROOT; null: refused as not installed
};

class LinuxInstallTarget : public ::testing::TestWithParam<LinuxTargetCase> {};

// The installation is the folder above bin, accepted only with a valid marker in it. Neither the
// folder's name nor the program's place in some bin folder is enough.
TEST_P(LinuxInstallTarget, IsAnInstallationIdentifiedByItsMarker) {
  const TempDir root;
  UpdateSettings s;
  s.platform = "linux";
  s.executable_path = GetParam().arrange(root.path()).string();
  auto target = find_install_target(s);
  // All refused layouts give the same message, whatever is wrong with the marker. The found folder
  // is printed if one is accepted by mistake, as that is the folder an update would replace.
  if (!GetParam().dir) {
    ASSERT_FALSE(target) << "taken for an installation: " << target->dir;
    EXPECT_EQ(target.error().text, NOT_INSTALLED);
    return;
  }
  ASSERT_TRUE(target) << target.error();
  EXPECT_EQ(target->dir, (root.path() / GetParam().dir).string());
  // The executable is reported inside the installation, so for the launcher link it is the program
  // the link leads to and not the link's own path.
  EXPECT_EQ(target->executable, (root.path() / GetParam().dir / "bin/pastelo-app").string());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxInstallTarget,
    ::testing::Values(
        LinuxTargetCase{"TheInstalledCopy",
                        [](const fs::path& root) {
                          testing::write_installation(root / "opt/pastelo", "0.1.0");
                          return root / "opt/pastelo/bin/pastelo-app";
                        },
                        "opt/pastelo"},
        LinuxTargetCase{"AnInstalledCopyInARenamedFolder",
                        [](const fs::path& root) {
                          // The blank and the capital letter show that the folder may be renamed
                          // freely, since the marker identifies it.
                          testing::write_installation(root / "opt/Pastelo 2", "0.1.0");
                          return root / "opt/Pastelo 2/bin/pastelo-app";
                        },
                        "opt/Pastelo 2"},
        // ~/.local/bin/pastelo-app -> the installed program: the link leads to the installation.
        LinuxTargetCase{"ALauncherLinkInTheUsersOwnBin",
                        [](const fs::path& root) {
                          testing::write_installation(root / "opt/pastelo", "0.1.0");
                          fs::create_directories(root / "home/.local/bin");
                          fs::create_symlink(root / "opt/pastelo/bin/pastelo-app",
                                             root / "home/.local/bin/pastelo-app");
                          return root / "home/.local/bin/pastelo-app";
                        },
                        "opt/pastelo"},
        // Taken for DIR/bin/pastelo-app, ~/.local would have been swapped for the image.
        LinuxTargetCase{"ACopyInTheUsersOwnBin",
                        [](const fs::path& root) { return loose_copy(root / "home/.local/bin/pastelo-app"); }, nullptr},
        // As root the same shape names /usr/local or /usr.
        LinuxTargetCase{"ACopyInASystemBin",
                        [](const fs::path& root) { return loose_copy(root / "usr/local/bin/pastelo-app"); }, nullptr},
        LinuxTargetCase{"TheSystemBinItself", [](const fs::path&) { return fs::path("/usr/bin/pastelo-app"); },
                        nullptr},
        LinuxTargetCase{"TheBuildTree",
                        [](const fs::path& root) { return loose_copy(root / "build/default/src/app/pastelo-app"); },
                        nullptr},
        LinuxTargetCase{"AMarkerOfAnotherProduct",
                        [](const fs::path& root) {
                          testing::write_installation(root / "opt/pastelo", "0.1.0");
                          // Overwrites the valid marker that write_installation made. The layout
                          // stays 1, so the product is the reason for the refusal.
                          testing::write_file(root / "opt/pastelo" / testing::INSTALLATION_MARKER_PATH,
                                              "product=org.example.other\nlayout=1\n");
                          return root / "opt/pastelo/bin/pastelo-app";
                        },
                        nullptr},
        LinuxTargetCase{"AMarkerOfAnUnknownLayout",
                        [](const fs::path& root) {
                          testing::write_installation(root / "opt/pastelo", "0.1.0");
                          // Here the product is right and the layout number is the one thing that
                          // is not known, so the folder's structure cannot be relied on for a
                          // swap.
                          testing::write_file(root / "opt/pastelo" / testing::INSTALLATION_MARKER_PATH,
                                              "product=com.norvale.pastelo-app\nlayout=7\n");
                          return root / "opt/pastelo/bin/pastelo-app";
                        },
                        nullptr},
        // A link to a real marker elsewhere proves nothing about this folder.
        LinuxTargetCase{"AMarkerThatIsALink",
                        [](const fs::path& root) {
                          testing::write_installation(root / "elsewhere", "0.1.0");
                          // Built by hand instead of with write_installation, because the marker's
                          // place must be free for the link made below.
                          testing::write_program(root / "opt/pastelo/bin/pastelo-app",
                                                 testing::version_program("0.1.0"));
                          fs::create_directories(root / "opt/pastelo/share/com.norvale.pastelo-app");
                          fs::create_symlink(root / "elsewhere" / testing::INSTALLATION_MARKER_PATH,
                                             root / "opt/pastelo" / testing::INSTALLATION_MARKER_PATH);
                          return root / "opt/pastelo/bin/pastelo-app";
                        },
                        nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// With executable_path left unset there is nothing to search from. This case has its own kind, so
// callers can tell it from a copy that is not installed.
TEST(InstallTarget, IsRefusedWhenTheRunningCopyIsUnknown) {
  UpdateSettings s;
  s.platform = "linux";
  auto target = find_install_target(s);
  ASSERT_FALSE(target);
  EXPECT_EQ(target.error().text, "Cannot update: the location of this copy is unknown");
  EXPECT_EQ(target.error().kind, InstallError::location_unknown);
}

// A running executable and the bundle an update should replace. The paths are made up, as the
// answer for macOS comes from the path and needs no marker.
struct MacosTargetCase {
  const char* name;
  const char* executable;
  const char* dir;
};

class MacosInstallTarget : public ::testing::TestWithParam<MacosTargetCase> {};

// An executable in NAME.app/Contents/MacOS belongs to that bundle, wherever it lies. One outside a
// bundle, such as /usr/local/bin/pastelo-app, gives Pastelo.app in the applications folder, which
// need not exist.
TEST_P(MacosInstallTarget, FollowsTheRunningBundle) {
  UpdateSettings s;
  s.platform = "macos";
  s.executable_path = GetParam().executable;
  s.applications_dir = "/nonexistent-apps";
  auto target = find_install_target(s);
  ASSERT_TRUE(target) << target.error();
  EXPECT_EQ(target->dir, GetParam().dir);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MacosInstallTarget,
    ::testing::Values(MacosTargetCase{"BundleAnywhere", "/Users/a/Desktop/Pastelo.app/Contents/MacOS/pastelo-app",
                                      "/Users/a/Desktop/Pastelo.app"},
                      MacosTargetCase{"NotInABundle", "/usr/local/bin/pastelo-app", "/nonexistent-apps/Pastelo.app"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The Linux profile

class LinuxInstall : public ::testing::Test {
 protected:
  // Starts each test with 0.1.0 installed as ROOT/opt/pastelo. The trial run gets a generous limit
  // so that a slow machine does not make healthy versions fail.
  void SetUp() override {
    settings_.platform = "linux";
    settings_.trial_run_limit = std::chrono::seconds(30);
    install_at("pastelo");
  }
  // Installs 0.1.0 as ROOT/opt/NAME and makes it the running copy.
  void install_at(const std::string& name) {
    // Must come first, because dir() builds its path from folder_ and both the install and the
    // executable path below use dir().
    folder_ = name;
    install_version("0.1.0");
    settings_.executable_path = (dir() / "bin/pastelo-app").string();
    // The target comes from the real search, so the tests install to the place the program itself
    // would choose.
    auto found = find_install_target(settings_);
    ASSERT_TRUE(found) << found.error();
    target_ = *found;
  }
  fs::path dir() const { return root_.path() / "opt" / folder_; }
  // old-only.txt is in no image the tests pack. If it is still there after an update, the new tree
  // was laid over the old one instead of replacing it.
  void install_version(const std::string& version) {
    testing::write_installation(dir(), version);
    testing::write_file(dir() / "old-only.txt", "from " + version);
  }
  // Packs the entries and returns the archive's path. Each call writes to the same path, so an
  // earlier image of the same test is replaced. The file lies in ROOT, not in ROOT/opt, and so
  // does not show up in the lists of what lies beside the installation.
  std::string image(const std::vector<ArchiveEntry>& entries) {
    const fs::path path = root_.path() / "image.tar.gz";
    testing::write_archive(path, entries);
    return path.string();
  }
  // Packs and installs in one step. Tests that must change the archive in between, or run the
  // install under special conditions, call image() and install_update() themselves.
  Status install(const std::vector<ArchiveEntry>& entries, const std::string& version = "0.2.0",
                 const InstallStepHook& hook = {}) {
    return install_update(settings_, target_, image(entries), version, hook);
  }
  // Returns the whole text of the program, not a version number, so it is compared with
  // version_program(...) for the version expected.
  std::string installed_version() const { return read_file(dir() / "bin/pastelo-app"); }
  // The installed copy is 0.1.0, whole, and nothing else lies beside it.
  void expect_untouched() const {
    // Three checks together: the program is the old one, the old tree still has its extra file,
    // and opt holds the one folder. The last also catches a hidden staging folder left behind.
    EXPECT_EQ(installed_version(), testing::version_program("0.1.0"));
    EXPECT_EQ(read_file(dir() / "old-only.txt"), "from 0.1.0");
    EXPECT_EQ(names_in(root_.path() / "opt"), std::vector<std::string>{folder_});
  }

  TempDir root_;
  UpdateSettings settings_;
  // Found once in install_at and used for later installs too. It stays valid because the swap puts
  // each new version at the same path.
  InstallTarget target_;
  std::string folder_;
};

// Follows a whole successful update: the new tree takes the place of the old one, the old one goes
// into the hidden folder, and the cleanup of the next start removes that folder.
TEST_F(LinuxInstall, SwapsInTheNewTreeAndKeepsThePreviousOneHiddenUntilTheNextStart) {
  ASSERT_TRUE(install(testing::install_tree("0.2.0")));
  EXPECT_EQ(installed_version(), testing::version_program("0.2.0"));
  EXPECT_FALSE(fs::exists(dir() / "old-only.txt"));  // removed in the new version: gone
  EXPECT_TRUE(fs::exists(dir() / "share/applications/com.norvale.pastelo-app.desktop"));
  EXPECT_EQ(fs::status(dir() / "bin/pastelo-app").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

  const auto beside = names_in(root_.path() / "opt");
  // Exactly two names: the hidden update folder, sorted first because of its ".", and the
  // installation. The old tree is then found inside the hidden one under its own folder name.
  ASSERT_EQ(beside.size(), 2u);
  EXPECT_TRUE(beside[0].starts_with(".pastelo-update-")) << beside[0];
  EXPECT_EQ(read_file(root_.path() / "opt" / beside[0] / "pastelo/old-only.txt"), "from 0.1.0");

  // Stands for the next start. It is given the settings alone and finds the hidden folder from the
  // path of the running copy.
  remove_install_leftovers(settings_);
  EXPECT_EQ(names_in(root_.path() / "opt"), std::vector<std::string>{"pastelo"});
}

// An archive that must be refused and the reason expected. The reason is written without the words
// "Failed to unpack update: ", which the test puts in front.
struct BadArchive {
  const char* name;
  std::vector<ArchiveEntry> entries;
  const char* error;
};

class LinuxInstallRefuses : public LinuxInstall, public ::testing::WithParamInterface<BadArchive> {};

// Unpacking happens in the staging folder, so a refusal there comes before the swap. The check
// after it shows that the installation is whole and the staging folder is gone.
TEST_P(LinuxInstallRefuses, BadArchivesBeforeTouchingTheInstallation) {
  const TempDir outside;
  auto installed = install(GetParam().entries);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().text, std::string("Failed to unpack update: ") + GetParam().error);
  expect_untouched();
  EXPECT_TRUE(names_in(outside.path()).empty());
}

// Puts the extra entries after a complete, valid tree, so a refusal is due to the extras and not
// to something the tree lacks.
std::vector<ArchiveEntry> tree_with(std::vector<ArchiveEntry> extra) {
  auto entries = testing::install_tree("0.2.0");
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

// Drops the entry with exactly this name; entries below a folder of that name stay. The list is
// taken by value, so the caller's copy is unchanged.
std::vector<ArchiveEntry> without(const std::string& name, std::vector<ArchiveEntry> entries) {
  std::erase_if(entries, [&](const ArchiveEntry& e) { return e.name == name; });
  return entries;
}

// pastelo/d/, pastelo/d/d/, ...: `levels` folders, each inside the one before.
std::vector<ArchiveEntry> nested_folders(std::size_t levels) {
  std::vector<ArchiveEntry> entries;
  std::string name = "pastelo/";
  // The += changes name inside the call, so each round adds one level: pastelo/d/, then
  // pastelo/d/d/, and so on.
  for (std::size_t i = 0; i < levels; ++i) entries.push_back({name += "d/", Kind::folder, "", 0755});
  return entries;
}

// Gives the folder and count files in it. With 20001 files the limit of 20000 entries is passed
// whatever else the tree holds.
std::vector<ArchiveEntry> many_files(std::size_t count) {
  std::vector<ArchiveEntry> entries{{"pastelo/many/", Kind::folder, "", 0755}};
  for (std::size_t i = 0; i < count; ++i) entries.push_back({"pastelo/many/" + std::to_string(i), Kind::file, ""});
  return entries;
}

// LinkOut starts in pastelo/share: the first ".." is pastelo, the second the staging folder, the
// third lies outside. SparseBomb has one byte of content but a size of 10 GiB, against a limit of
// 67108864 bytes, which is 64 MiB. In LinkChain "up" leads to pastelo, so "up/.." is the folder
// above it, though the text alone seems to come back to share.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxInstallRefuses,
    ::testing::Values(
        BadArchive{"DotDot", tree_with({{"pastelo/../x", Kind::file, "x"}}), "entry pastelo/../x leaves the folder"},
        BadArchive{"Absolute", tree_with({{"/tmp/pastelo-x", Kind::file, "x"}}),
                   "entry /tmp/pastelo-x has an absolute name"},
        BadArchive{"LinkOut", tree_with({{"pastelo/share/out", Kind::symlink, "../../../etc"}}),
                   "entry pastelo/share/out is a link that leaves the folder"},
        BadArchive{"AbsoluteLink", tree_with({{"pastelo/etc", Kind::symlink, "/etc"}}),
                   "entry pastelo/etc is a link that leaves the folder"},
        BadArchive{"HardLink", tree_with({{"pastelo/passwd", Kind::hardlink, "/etc/passwd"}}),
                   "entry pastelo/passwd is a hard link"},
        BadArchive{"Device", tree_with({{"pastelo/null", Kind::device, ""}}),
                   "entry pastelo/null is not a file, folder or link"},
        BadArchive{"Fifo", tree_with({{"pastelo/pipe", Kind::fifo, ""}}),
                   "entry pastelo/pipe is not a file, folder or link"},
        BadArchive{"TwoTopDirectories", tree_with({{"other/", Kind::folder, ""}}),
                   "entry other/ is outside the one top directory pastelo"},
        BadArchive{"NoExecutable", without("pastelo/bin/pastelo-app", testing::install_tree("0.2.0")),
                   "the archive is not a Pastelo installation: it has no executable bin/pastelo-app"},
        BadArchive{"SparseBomb", tree_with({{"pastelo/big", Kind::file, "x", 0644, 10ull << 30}}),
                   "the archive unpacks to more than 67108864 bytes"},
        BadArchive{"Empty", {}, "the archive is empty"},
        // Each link judged by its own text stays inside; followed, the second leaves.
        BadArchive{"LinkChain",
                   tree_with({{"pastelo/share/up", Kind::symlink, ".."}, {"pastelo/share/s", Kind::symlink, "up/.."}}),
                   "entry pastelo/share/s is a link that leaves the folder"},
        // The same chain, its second link first: "up" could still become anything.
        BadArchive{"LinkChainInReverse",
                   tree_with({{"pastelo/share/s", Kind::symlink, "up/.."}, {"pastelo/share/up", Kind::symlink, ".."}}),
                   "entry pastelo/share/s is a link that leaves the folder"},
        BadArchive{"NotAnInstallation",
                   without("pastelo/share/com.norvale.pastelo-app/installation", testing::install_tree("0.2.0")),
                   "the archive is not a Pastelo installation: it has no "
                   "share/com.norvale.pastelo-app/installation"},
        BadArchive{"NestedTooDeep", tree_with(nested_folders(3000)), "the archive nests folders more than 40 deep"},
        BadArchive{"TooManyEntries", tree_with(many_files(20001)), "the archive holds more than 20000 entries"}),
    [](const auto& info) { return std::string(info.param.name); });

// The desktop-entry step runs before the trial: a chain of links that leads out of the
// staged tree must not let it write anywhere.
TEST_F(LinuxInstall, RefusesALinkChainAndWritesNothingOutside) {
  const fs::path victim = root_.path() / "victim/share/applications/com.norvale.pastelo-app.desktop";
  // The Exec path ends like the program's own, so the desktop-entry step would rewrite this text
  // if it ever reached the file.
  const std::string victim_text = "[Desktop Entry]\nExec=/elsewhere/pastelo/bin/pastelo-app\n";
  testing::write_file(victim, victim_text);
  auto entries = testing::install_tree("0.2.0");
  // The applications folder goes away so that a link of the same name can take its place further
  // down.
  std::erase_if(entries, [](const ArchiveEntry& e) { return e.name.starts_with("pastelo/share/applications/"); });
  // From ROOT/opt/.pastelo-update-XXXXXX/pastelo/share: up is pastelo, s the staging
  // folder, t ROOT/opt, u ROOT.
  for (ArchiveEntry link :
       std::vector<ArchiveEntry>{{"pastelo/share/up", Kind::symlink, ".."},
                                 {"pastelo/share/s", Kind::symlink, "up/.."},
                                 {"pastelo/share/t", Kind::symlink, "s/.."},
                                 {"pastelo/share/u", Kind::symlink, "t/.."},
                                 {"pastelo/share/applications", Kind::symlink, "u/victim/share/applications"}})
    entries.push_back(link);
  auto installed = install(entries);
  ASSERT_FALSE(installed);
  // The message names s, the first link that leads above pastelo. The links after it, which go
  // further up and down to the victim, are not reached.
  EXPECT_EQ(installed.error().text, "Failed to unpack update: entry pastelo/share/s is a link that leaves the folder");
  EXPECT_EQ(read_file(victim), victim_text);
  // The list of names is checked as well as the text, since a file written beside the entry would
  // also be a write outside.
  EXPECT_EQ(names_in(victim.parent_path()), std::vector<std::string>{victim.filename()});
  expect_untouched();
}

// Write permission for group and others is taken away, and so are the special bits: 0777 becomes
// 0755, 03777 (setgid and sticky) also becomes 0755, and 0666 becomes 0644. The modes in an image
// are therefore not copied as they stand.
TEST_F(LinuxInstall, InstalledFoldersAndFilesAreNotWritableByOthers) {
  ASSERT_TRUE(install(tree_with({{"pastelo/shared/", Kind::folder, "", 0777},
                                 {"pastelo/sticky/", Kind::folder, "", 03777},
                                 {"pastelo/shared/notes.txt", Kind::file, "n", 0666}})));
  EXPECT_EQ(testing::mode_of(dir() / "shared"), 0755u);
  EXPECT_EQ(testing::mode_of(dir() / "sticky"), 0755u);
  EXPECT_EQ(testing::mode_of(dir() / "shared/notes.txt"), 0644u);
}

// What an image can make, removal can remove: folders it left read-only or closed, on the
// failure path and at the next start. Run as an ordinary user (root ignores the modes).
TEST_F(LinuxInstall, RemovesWhatItStagedWhateverModesTheImageGaveItsFolders) {
  // Builds an image with folders that resist removal. Nothing can be deleted from a folder of mode
  // 0555, and one of mode 0 cannot even be listed, so the removal has to open each folder before
  // it goes in. The inner folder shows that this must be done at each level.
  auto closed_folders = [](const std::string& version) {
    auto entries = testing::install_tree(version);
    for (ArchiveEntry e : std::vector<ArchiveEntry>{{"pastelo/locked/", Kind::folder, "", 0555},
                                                    {"pastelo/locked/a.txt", Kind::file, "a", 0444},
                                                    {"pastelo/sealed/", Kind::folder, "", 0},
                                                    {"pastelo/sealed/inner/", Kind::folder, "", 0},
                                                    {"pastelo/sealed/inner/b.txt", Kind::file, "b", 0}})
      entries.push_back(e);
    return entries;
  };
  // The steps report through a Status and not through EXPECT, because a failure that gtest records
  // in a child process does not reach the parent.
  auto outcome = testing::run_in_child(
      [&]() -> Status {
        auto broken = closed_folders("0.2.0");
        // Entry 2 of install_tree is the program, bin/pastelo-app. Tests that replace it by index
        // depend on the order of that list. Exiting with 1 makes the trial run fail after the
        // closed folders have been staged, which exercises the removal on the failure path.
        broken[2].content = "#!/bin/sh\nexit 1\n";
        if (install(broken)) return fail("a version that does not start was installed");
        if (names_in(root_.path() / "opt").size() != 1) return fail("the failed update left its staged copy");
        // Two updates in a row, because the tree replaced first is 0.1.0, which has no closed
        // folders. The second update moves 0.2.0 aside with its closed folders, and those are what
        // the cleanup below must be able to remove.
        for (const char* version : {"0.2.0", "0.3.0"})
          if (auto done = install(closed_folders(version), version); !done) return done;
        remove_install_leftovers(settings_);
        if (names_in(root_.path() / "opt").size() != 1) return fail("the next start left the previous versions");
        return {};
      },
      std::chrono::minutes(2), {.unprivileged_in = root_.path()});
  ASSERT_TRUE(outcome) << "the child did not finish";
  EXPECT_TRUE(outcome->ok) << outcome->error;
}

// A trial program that leaves a helper running does not leave it running for good.
TEST_F(LinuxInstall, EndsWhatTheTrialRunLeftRunning) {
  const fs::path pid_file = root_.path() / "helper.pid";
  auto entries = testing::install_tree("0.2.0");
  // The helper's input and output go to /dev/null, so it does not hold the trial's output open
  // after the shell ends. $! is the helper's process id, saved for the checks below. The last line
  // gives the version the trial expects, so the install itself succeeds.
  entries[2].content = "#!/bin/sh\nsleep 300 </dev/null >/dev/null 2>&1 &\necho $! > '" + pid_file.string() +
                       "'\necho 'pastelo-app 0.2.0'\n";
  ASSERT_TRUE(install(entries));
  const pid_t helper = std::stoi(read_file(pid_file));
  // Waits instead of checking once, as a process that has been told to end may take a moment to
  // disappear.
  const bool ended = testing::eventually(std::chrono::seconds(30), [&] { return !testing::process_runs(helper); });
  // If the check is going to fail, the helper is ended here so that it does not outlive the test
  // by its 300 seconds.
  if (!ended) ::kill(helper, SIGKILL);
  EXPECT_TRUE(ended) << "the trial's helper " << helper << " still runs";
}

TEST_F(LinuxInstall, RefusesATruncatedArchive) {
  auto entries = testing::install_tree("0.2.0");
  entries.push_back({"pastelo/data", Kind::file, std::string(200000, 'd')});
  const std::string path = image(entries);
  // Cuts the finished archive in half, so it begins like a good one but its end is missing.
  fs::resize_file(path, fs::file_size(path) / 2);
  // install() would pack the image again and undo the cut, so the update is called directly.
  auto installed = install_update(settings_, target_, path, "0.2.0");
  ASSERT_FALSE(installed);
  // Found when the archive is opened or while it is read, as far as the cut goes.
  const ErrorKind kind = installed.error().kind;
  EXPECT_TRUE(kind == UnpackError::unreadable || kind == UnpackError::damaged) << installed.error();
  EXPECT_NE(installed.error().text.find("truncated"), std::string::npos) << installed.error();
  expect_untouched();
}

// A limit on file size plays the part of the full disk: the entry of 300000 bytes cannot be
// written whole when files may have at most 100000.
TEST_F(LinuxInstall, StopsWhenTheDiskFillsDuringStaging) {
  auto entries = testing::install_tree("0.2.0");
  entries.push_back({"pastelo/data", Kind::file, std::string(300000, 'd')});
  // Packed before the limit applies, so the write that fails is one of the staging and not one of
  // the test's own.
  const std::string path = image(entries);
  auto installed =
      testing::with_file_size_limit(100000, [&] { return install_update(settings_, target_, path, "0.2.0"); });
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().kind, UnpackError::write) << installed.error();
  expect_untouched();
}

// The image's desktop entry names the folder it was packed from; the installed one must
// name the folder it lands in. ROOT stands for the test's folder; the copy is installed as
// ROOT/opt/FOLDER.
struct EntryCase {
  const char* name;
  // The name of the installation below ROOT/opt. A name with a blank or a % changes how the path
  // has to be written in the entry.
  const char* folder;
  std::string packed;     // the image's entry
  std::string installed;  // expected after the install
};

// Builds on the install fixture, so each case goes through a complete update and not just through
// the rewriting step.
class LinuxInstallDesktopEntry : public LinuxInstall, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(LinuxInstallDesktopEntry, NamesTheInstalledFolder) {
  // SetUp has already installed under the name pastelo. For another name that copy is removed and
  // the install done again, which also moves target_ and the executable path to the new folder.
  if (GetParam().folder != std::string("pastelo")) {
    fs::remove_all(dir());
    install_at(GetParam().folder);
  }
  // Puts the real temporary folder in place of ROOT. It is used on the packed text too, because
  // the case AlreadyRight packs an entry that names the final folder.
  auto with_root = [&](const std::string& text) {
    return std::regex_replace(text, std::regex("ROOT"), root_.path().string());
  };
  auto entries = testing::install_tree("0.2.0");
  const std::string entry_name = "pastelo/share/applications/com.norvale.pastelo-app.desktop";
  for (auto& entry : entries)
    if (entry.name == entry_name) entry.content = with_root(GetParam().packed);
  ASSERT_TRUE(install(entries));
  EXPECT_EQ(read_file(dir() / "share/applications/com.norvale.pastelo-app.desktop"), with_root(GetParam().installed));
}

// The lines at the top that the install must keep as they are. Both sides of each case share them,
// so any change to them shows up as a difference.
const std::string ENTRY_HEAD = "[Desktop Entry]\nType=Application\nName=Pastelo\n";

// PackedElsewhere shows the rule: Exec without "/bin/pastelo-app" gives the packed folder,
// "/tmp/release tree/pastelo", and paths in that folder move to the installed one with the rest of
// the path kept. An Exec of another program leaves the whole entry alone, Icon included, and an
// Icon outside the packed folder stays. A path packed in quotes loses them when the new path does
// not need any.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxInstallDesktopEntry,
    ::testing::Values(
        EntryCase{"PackedElsewhere", "pastelo",
                  ENTRY_HEAD +
                      "Exec=/tmp/release tree/pastelo/bin/pastelo-app\n"
                      "Icon=/tmp/release tree/pastelo/share/icons/hicolor/32x32/apps/p.png\nStartupNotify=true\n",
                  ENTRY_HEAD + "Exec=ROOT/opt/pastelo/bin/pastelo-app\n"
                               "Icon=ROOT/opt/pastelo/share/icons/hicolor/32x32/apps/p.png\nStartupNotify=true\n"},
        EntryCase{"PackedElsewhereQuoted", "pastelo", ENTRY_HEAD + "Exec=\"/tmp/a \\\\$b/pastelo/bin/pastelo-app\"\n",
                  ENTRY_HEAD + "Exec=ROOT/opt/pastelo/bin/pastelo-app\n"},
        EntryCase{"AlreadyRight", "pastelo", ENTRY_HEAD + "Exec=ROOT/opt/pastelo/bin/pastelo-app\n",
                  ENTRY_HEAD + "Exec=ROOT/opt/pastelo/bin/pastelo-app\n"},
        EntryCase{"ExecOfAnotherProgram", "pastelo", ENTRY_HEAD + "Exec=/usr/bin/env sh\nIcon=/x/p.png\n",
                  ENTRY_HEAD + "Exec=/usr/bin/env sh\nIcon=/x/p.png\n"},
        EntryCase{"IconOutsideThePackedFolder", "pastelo",
                  ENTRY_HEAD + "Exec=/build/pastelo/bin/pastelo-app\nIcon=pastelo\n",
                  ENTRY_HEAD + "Exec=ROOT/opt/pastelo/bin/pastelo-app\nIcon=pastelo\n"},
        // A literal % of the path is written %% in Exec (a lone % starts a field code); not in
        // TryExec and Icon, which are plain strings.
        EntryCase{"PercentInTheFolderName", "100%done",
                  ENTRY_HEAD + "TryExec=/build/pastelo/bin/pastelo-app\nExec=/build/pastelo/bin/pastelo-app\n"
                               "Icon=/build/pastelo/share/p.png\n",
                  ENTRY_HEAD + "TryExec=ROOT/opt/100%done/bin/pastelo-app\nExec=ROOT/opt/100%%done/bin/pastelo-app\n"
                               "Icon=ROOT/opt/100%done/share/p.png\n"},
        EntryCase{"ArgumentsAndFieldCodesStay", "Pastelo 2",
                  ENTRY_HEAD + "Exec=/build/pastelo/bin/pastelo-app --new-window %U\n",
                  ENTRY_HEAD + "Exec=\"ROOT/opt/Pastelo 2/bin/pastelo-app\" --new-window %U\n"},
        EntryCase{"EachActionKeepsItsArguments", "pastelo",
                  ENTRY_HEAD + "Exec=/build/pastelo/bin/pastelo-app %U\nActions=new;\n\n[Desktop Action new]\nName=New "
                               "drawing\nExec=\"/build/pastelo/bin/pastelo-app\" --new \"a b\"\n",
                  ENTRY_HEAD +
                      "Exec=ROOT/opt/pastelo/bin/pastelo-app %U\nActions=new;\n\n[Desktop Action new]\nName=New "
                      "drawing\nExec=ROOT/opt/pastelo/bin/pastelo-app --new \"a b\"\n"},
        EntryCase{"TryExecFollows", "pastelo",
                  ENTRY_HEAD + "TryExec=/build/pastelo/bin/pastelo-app\nExec=/build/pastelo/bin/pastelo-app\n",
                  ENTRY_HEAD + "TryExec=ROOT/opt/pastelo/bin/pastelo-app\nExec=ROOT/opt/pastelo/bin/pastelo-app\n"},
        // Only the entry's own groups start the program.
        EntryCase{
            "OtherGroupsStayAsTheyAre", "pastelo",
            ENTRY_HEAD + "Exec=/build/pastelo/bin/pastelo-app\n\n[X-Other]\nExec=/build/pastelo/bin/pastelo-app\n",
            ENTRY_HEAD + "Exec=ROOT/opt/pastelo/bin/pastelo-app\n\n[X-Other]\nExec=/build/pastelo/bin/pastelo-app\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The entry is a link to notes.txt, whose text looks like an Exec line to be rewritten. Following
// the link would change a file that is not the desktop entry.
TEST_F(LinuxInstall, LeavesADesktopEntryThatIsALinkAlone) {
  auto entries = testing::install_tree("0.2.0");
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [](const ArchiveEntry& e) { return e.name.ends_with(".desktop"); }),
                entries.end());
  entries.push_back({"pastelo/share/notes.txt", Kind::file, "Exec=/elsewhere/pastelo/bin/pastelo-app\n"});
  // Read from share/applications, "../notes.txt" is share/notes.txt. That stays inside the tree,
  // so the link passes the unpacking rules and gets as far as the desktop-entry step.
  entries.push_back({"pastelo/share/applications/com.norvale.pastelo-app.desktop", Kind::symlink, "../notes.txt"});
  ASSERT_TRUE(install(entries));
  EXPECT_TRUE(fs::is_symlink(dir() / "share/applications/com.norvale.pastelo-app.desktop"));
  EXPECT_EQ(read_file(dir() / "share/notes.txt"), "Exec=/elsewhere/pastelo/bin/pastelo-app\n");
}

// A blank, "$" or quote puts the path in quotes; a % is doubled with or without them. Inside
// quotes "$" and the quote get a backslash, and that backslash is itself doubled because the value
// is also a desktop-entry string. So /x$y becomes "/x\\$y" in the file, and the C++ literal
// doubles each backslash once more.
TEST(DesktopExecValue, QuotesAndEscapesOnlyWhenThePathNeedsIt) {
  struct Case {
    const char* program;
    const char* value;
  } cases[] = {
      {"/opt/pastelo/bin/pastelo-app", "/opt/pastelo/bin/pastelo-app"},
      {"/home/a b/pastelo/bin/pastelo-app", "\"/home/a b/pastelo/bin/pastelo-app\""},
      {"/x$y/bin/pastelo-app", "\"/x\\\\$y/bin/pastelo-app\""},
      {"/q\"uote/bin/pastelo-app", "\"/q\\\\\"uote/bin/pastelo-app\""},
      {"/100%done/bin/pastelo-app", "/100%%done/bin/pastelo-app"},
      {"/a b%/bin/pastelo-app", "\"/a b%%/bin/pastelo-app\""},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_value(c.program), c.value) << c.program;
}

// A program that fails its trial run and the complete message expected. The program text replaces
// bin/pastelo-app in an image that is otherwise good.
struct TrialFailure {
  const char* name;
  const char* program;
  const char* error;
  // Only the case that waits for the limit has a short one: a loaded machine may take
  // seconds to start even a healthy shell script.
  std::chrono::milliseconds limit = std::chrono::seconds(30);
};

// Uses the install fixture so that the failing program is staged and tried like a real update,
// with 0.1.0 in place.
class LinuxInstallTrial : public LinuxInstall, public ::testing::WithParamInterface<TrialFailure> {};

// The trial runs on the staged copy, before the swap. A version that fails it therefore costs
// nothing but the staging folder, which must be gone afterwards.
TEST_P(LinuxInstallTrial, KeepsTheInstalledVersionWhenTheNewOneDoesNotStart) {
  settings_.trial_run_limit = GetParam().limit;
  auto entries = testing::install_tree("0.2.0");
  // Entry 2 of install_tree is bin/pastelo-app, the file that the trial run starts.
  entries[2].content = GetParam().program;
  auto installed = install(entries);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().text, GetParam().error);
  expect_untouched();
}

// What the program writes to stderr is not part of the message. In Hangs, exec makes the sleep
// take the shell's place, so the process that is timed is the one that hangs. The literal in
// NotAProgram is split because "\x7fE" would read the E as one more hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinuxInstallTrial,
    ::testing::Values(TrialFailure{"ExitsNonZero", "#!/bin/sh\necho 'missing library' >&2\nexit 127\n",
                                   "The new version does not start: it ended with status 127"},
                      TrialFailure{"Hangs", "#!/bin/sh\nexec sleep 60\n",
                                   "The new version does not start: no answer within 1 s", std::chrono::seconds(1)},
                      TrialFailure{"OtherVersion", "#!/bin/sh\necho 'pastelo-app 0.1.9'\n",
                                   "The new version reports version \"0.1.9\" instead of 0.2.0"},
                      TrialFailure{"NotAProgram",
                                   "\x7f"
                                   "ELF garbage",
                                   "The new version does not start: Exec format error"}),
    [](const auto& info) { return std::string(info.param.name); });

// Killed at every step, the next start finds one whole version, old or new, and clears the rest.
class LinuxInstallKilled : public LinuxInstall, public ::testing::WithParamInterface<const char*> {};

// Runs the update in a child that kills itself when the named step is reported. SIGKILL cannot be
// caught, so no cleanup code of the update runs, and what the child leaves on disk is what a crash
// or power cut at that step would leave to the next start.
TEST_P(LinuxInstallKilled, LeavesOneWholeVersionAndNothingThatSurvivesTheNextStart) {
  const std::string step = GetParam();
  // Packed before the fork, so the child does nothing but the update.
  const std::string path = image(testing::install_tree("0.2.0"));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)install_update(settings_, target_, path, "0.2.0", [&](std::string_view at) {
      // The update calls the hook with the name of each step. Other steps pass through without
      // effect.
      if (at == step) ::kill(::getpid(), SIGKILL);
    });
    // _exit skips destructors and exit handlers. A normal return would let the child run the rest
    // of the test and remove the temporary folder that the parent still needs.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // If the update never reports a step of this name, the child ends normally and the test fails
  // here. Renaming a step therefore cannot turn the case into an empty one.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed at " << step;

  // "swap" is reported before the exchange and "installed" after it, so the new version is
  // expected for the last step alone. For the other three the old tree must still be complete,
  // old-only.txt included.
  const bool swapped = step == "installed";
  EXPECT_EQ(installed_version(), testing::version_program(swapped ? "0.2.0" : "0.1.0"));
  EXPECT_EQ(fs::exists(dir() / "old-only.txt"), !swapped);
  // The start after the crash: whichever version is in place, the staged or replaced tree beside
  // it has to go.
  remove_install_leftovers(settings_);
  EXPECT_EQ(names_in(root_.path() / "opt"), std::vector<std::string>{"pastelo"});
}

INSTANTIATE_TEST_SUITE_P(Steps, LinuxInstallKilled, ::testing::Values("staging", "trial run", "swap", "installed"),
                         [](const auto& info) {
                           std::string name = info.param;
                           // gtest allows only letters, digits and "_" in the name of a case, so
                           // "trial run" becomes "trial_run".
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// The factor is 20: an archive of 10 MiB may unpack to 200 MiB. For 1000 bytes that would be
// 20000, far too little, so the floor applies. Half of UINT64_MAX times 20 does not fit in 64
// bits, and the limit then stays at the largest value instead of wrapping round to a small one.
TEST(UnpackLimit, IsAMultipleOfTheArchiveWithAFloor) {
  EXPECT_EQ(unpack_limit_for(1000), UNPACK_FLOOR_BYTES);
  EXPECT_EQ(unpack_limit_for(10ull << 20), 200ull << 20);
  EXPECT_EQ(unpack_limit_for(UINT64_MAX / 2), UINT64_MAX);
}

// Entries are counted with the top folder's path: 40 components are allowed, 41 are not; a
// slow unpacking stops at its time limit.
TEST(UnpackLimits, HoldAtTheirStatedValues) {
  const TempDir dir;
  // Calls unpack_archive directly, with no installation and no swap, so the limits can be set by
  // the test.
  auto unpack = [&](std::vector<ArchiveEntry> entries, const UnpackLimits& limits) {
    const fs::path archive = dir.path() / "image.tar.gz";
    testing::write_archive(archive, entries);
    // The number of entries makes the folder's name, so the runs with 40 and 41 levels do not
    // unpack into each other's folders.
    const fs::path into = dir.path() / ("into-" + std::to_string(entries.size()));
    fs::create_directories(into);
    return unpack_archive(archive.string(), into.string(), limits);
  };
  std::vector<ArchiveEntry> deep;
  std::string name = "pastelo/";
  deep.push_back({name, Kind::folder, ""});
  // The top folder pastelo/ is component 1. The loop adds 39 more, so the last entry has exactly
  // the 40 components allowed.
  for (int components = 2; components <= 40; ++components) deep.push_back({name += "d/", Kind::folder, ""});
  auto unpacked = unpack(deep, UnpackLimits{});
  EXPECT_TRUE(unpacked) << unpacked.error();
  // One more level makes 41. The first 40 entries are the same as before, so the new one alone
  // causes the refusal.
  deep.push_back({name + "d/", Kind::folder, ""});
  unpacked = unpack(deep, UnpackLimits{});
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error().kind, UnpackError::over_limit);
  EXPECT_EQ(unpacked.error().text, "the archive nests folders more than 40 deep");

  UnpackLimits no_time;
  // With no time allowed the limit is passed at once, so the test does not depend on how fast the
  // machine is.
  no_time.max_time = std::chrono::milliseconds(0);
  unpacked = unpack(testing::install_tree("0.2.0"), no_time);
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error().kind, UnpackError::over_limit);
  EXPECT_EQ(unpacked.error().text, "unpacking took longer than 0 s");
}

// ---------------------------------------------------------------------------------------
// The macOS profile

struct MountCase {
  const char* name;
  const char* output;
  // No value means that the output names no volume, which the install reports as a mount point it
  // cannot locate.
  std::optional<std::string> mount_point;
};

class MountPoint : public ::testing::TestWithParam<MountCase> {};

// Splitting at tabs and not at blanks is what keeps a name such as "Pastelo 1" whole.
TEST_P(MountPoint, IsTheLastTabSeparatedColumnOfTheFirstVolumeLine) {
  EXPECT_EQ(find_mount_point(GetParam().output), GetParam().mount_point);
}

// A line counts when its last column is /Volumes/ with a name after it, compared with case.
// "/Volumes/" alone is refused, as it would stand for the folder of all volumes. A carriage return
// at the end is dropped, and the invalid byte \xff becomes the replacement character U+FFFD, which
// is EF BF BD in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, MountPoint,
    ::testing::Values(
        MountCase{"Plain", "/dev/disk4\tGUID_partition_scheme\t\n/dev/disk4s2\tApple_HFS\t/Volumes/Pastelo\n",
                  "/Volumes/Pastelo"},
        MountCase{"BlankInName", "/dev/disk4\t\t\n/dev/disk4s2   \tApple_HFS      \t/Volumes/Pastelo 1\n",
                  "/Volumes/Pastelo 1"},
        MountCase{"FirstLineWins", "/dev/disk4s1\tApple_HFS\t/Volumes/A\n/dev/disk4s2\tApple_HFS\t/Volumes/B\n",
                  "/Volumes/A"},
        MountCase{"CarriageReturn", "/dev/disk4s2\tApple_HFS\t/Volumes/Pastelo\r\n", "/Volumes/Pastelo"},
        MountCase{"NoVolume", "/dev/disk4\tGUID_partition_scheme\t\n", std::nullopt},
        MountCase{"BareVolumesFolder", "/dev/disk4s2\tApple_HFS\t/Volumes/\n", std::nullopt},
        MountCase{"InvalidUtf8Replaced", "/dev/disk4s2\tApple_HFS\t/Volumes/X\xff\n", "/Volumes/X\xef\xbf\xbd"},
        MountCase{"CaseMatters", "/dev/disk4s2\tApple_HFS\t/volumes/lower\n", std::nullopt},
        MountCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets up Pastelo.app 0.1.0 in a temporary applications folder and a disk image that the fake
// programs pretend to mount and copy from. The calls those programs record let a test check which
// were run, in which order and with which arguments.
class MacosInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is not run, so the members below may stay
    // unset.
    if (!FakePrograms::usable()) GTEST_SKIP() << "the fake hdiutil needs a writable /Volumes";
    // Created here and not as a plain member, so that nothing is set up where the fakes cannot be
    // used.
    programs_ = std::make_unique<FakePrograms>();
    image_ = (programs_->work_dir() / "Pastelo.dmg").string();
    // The content does not matter, because the fake hdiutil gets the path and takes what it mounts
    // from elsewhere.
    testing::write_file(image_, "image");
    settings_.platform = "macos";
    settings_.install_step_limit = std::chrono::minutes(1);
    settings_.trial_run_limit = std::chrono::seconds(10);
    settings_.applications_dir = (root_.path() / "Applications").string();
    testing::write_program(bundle() / "Contents/MacOS/pastelo-app", testing::version_program("0.1.0"));
    settings_.executable_path = (bundle() / "Contents/MacOS/pastelo-app").string();
    auto found = find_install_target(settings_);
    ASSERT_TRUE(found) << found.error();
    target_ = *found;
  }
  fs::path bundle() const { return root_.path() / "Applications/Pastelo.app"; }
  const std::string& mp() const { return programs_->mount_point(); }
  // The image holds these entries (names ending in "/" are folders; bundles answer --version).
  void image_holds(std::initializer_list<const char*> entries) {
    auto dir = programs_->work_dir() / "contents";
    for (std::string e : entries) {
      // The last character is cut off before the extension is looked at, so "Tool.APP/" is tested
      // as "Tool.APP" and becomes a bundle with a program. ".app/" has no name before the
      // extension and becomes a plain folder. The test for "/" keeps files out of this branch.
      if (has_app_extension(fs::path(e.substr(0, e.size() - 1)).filename().string()) && e.ends_with('/'))
        testing::write_program(dir / e / "Contents/MacOS/pastelo-app", testing::version_program("0.2.0"));
      else if (e.ends_with('/'))
        fs::create_directories(dir / e);
      else
        testing::write_file(dir / e, "file");
    }
    // Tells the fake hdiutil which folder to show as the mounted volume. Tests that do not call
    // image_holds get the content the fake has by default.
    programs_->set("PASTELO_FAKE_IMAGE_CONTENTS", dir.string());
  }
  Status install() { return install_update(settings_, target_, image_, "0.2.0"); }
  std::vector<std::string> programs_run() const {
    std::vector<std::string> run;
    // The first two words are enough to tell the steps apart: "hdiutil attach", "cp -R", "hdiutil
    // detach".
    for (auto& call : programs_->calls()) run.push_back(call[0] + " " + call[1]);
    return run;
  }

  TempDir root_;
  UpdateSettings settings_;
  InstallTarget target_;
  std::unique_ptr<FakePrograms> programs_;
  std::string image_;
};

TEST_F(MacosInstall, CopiesTheBundleIntoAHiddenSiblingTriesItAndSwapsItIn) {
  // A file and a plain folder lie beside the bundle and must be passed over. The extension in
  // capitals must still be recognised.
  image_holds({"Read Me.txt", "Applications/", "Tool.APP/"});
  ASSERT_TRUE(install());
  const auto calls = programs_->calls();
  // Three calls: attach, copy, detach. The trial run of the new version is not among them, since
  // the bundle's program is not one of the fakes.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"hdiutil", "attach", image_, "-nobrowse"}));
  ASSERT_EQ(calls[1].size(), 4u);
  EXPECT_EQ(calls[1][2], mp() + "/Tool.APP");
  // The bundle is copied into a hidden folder beside the installed one, named after it with six
  // random characters. The copy keeps the name it has in the image, Tool.APP, and gets the
  // installed name through the swap.
  EXPECT_TRUE(std::regex_match(
      calls[1][3],
      std::regex(root_.path().string() + "/Applications/\\.Pastelo\\.app-update-[A-Za-z0-9]{6}/Tool\\.APP")))
      << calls[1][3];
  EXPECT_EQ(calls[2], (std::vector<std::string>{"hdiutil", "detach", mp()}));
  // The installed bundle is still called Pastelo.app, though the image called it Tool.APP.
  EXPECT_EQ(read_file(bundle() / "Contents/MacOS/pastelo-app"), testing::version_program("0.2.0"));
  EXPECT_FALSE(fs::exists(mp()));
  remove_install_leftovers(settings_);
  EXPECT_EQ(names_in(root_.path() / "Applications"), std::vector<std::string>{"Pastelo.app"});
}

// An executable outside a bundle sends the update to the applications folder. The bundle from
// SetUp is removed first, so there is no old version to exchange and the new one is simply put in
// place.
TEST_F(MacosInstall, PlacesTheFirstCopyIntoTheApplicationsFolder) {
  settings_.executable_path = "/usr/local/bin/pastelo-app";
  fs::remove_all(bundle());
  auto found = find_install_target(settings_);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->exists);
  ASSERT_TRUE(install_update(settings_, *found, image_, "0.2.0"));
  EXPECT_EQ(read_file(bundle() / "Contents/MacOS/pastelo-app"), testing::version_program("0.2.0"));
}

// Needed because the two types refer to each other: the arrange function of a case takes the
// fixture, and the fixture has the case as its parameter type.
class MacosInstallFailure;
struct MacosFailure {
  const char* name;
  std::function<void(MacosInstallFailure&, FakePrograms&)> arrange;
  const char* error;
  std::vector<std::string> programs_run;  // in order
  // Whether the mount folder is still there after the failure. It is true where the fake detach
  // fails or is not given the mount point.
  bool left_mounted;
};

class MacosInstallFailure : public MacosInstall, public ::testing::WithParamInterface<MacosFailure> {
 public:
  // Makes the protected image_holds available to the lambdas of the cases, which are not members
  // of the fixture.
  void holds(std::initializer_list<const char*> entries) { image_holds(entries); }
};

// Whatever step fails, the installed bundle must still be 0.1.0 with nothing beside it. The list
// of programs shows where the update stopped and that a mounted image was let go.
TEST_P(MacosInstallFailure, LeavesTheBundleAndNoMountBehind) {
  const MacosFailure& f = GetParam();
  f.arrange(*this, *programs_);
  auto installed = install();
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().text, f.error);
  EXPECT_EQ(programs_run(), f.programs_run);
  EXPECT_EQ(fs::exists(mp()), f.left_mounted);
  EXPECT_EQ(read_file(bundle() / "Contents/MacOS/pastelo-app"), testing::version_program("0.1.0"));
  EXPECT_EQ(names_in(root_.path() / "Applications"), std::vector<std::string>{"Pastelo.app"});
}

// Makes one of the two programs impossible to find, which is a different failure from a program
// that runs and reports an error.
void path_without(FakePrograms& p, const char* program) {
  // A PATH with only the other fake program, and the system's tools for it.
  auto dir = p.work_dir() / "bin";
  fs::create_directories(dir);
  const char* other = std::string(program) == "cp" ? "hdiutil" : "cp";
  fs::create_symlink(fs::path(PASTELO_FAKE_BIN_DIR) / other, dir / other);
  p.set("PATH", dir.string());
}

// Replaces what the fake attach prints, so a case can give output in which no volume is named.
void write_output(FakePrograms& p, const std::string& text) {
  auto file = p.work_dir() / "attach.out";
  testing::write_file(file, text);
  p.set("PASTELO_FAKE_ATTACH_OUTPUT", file.string());
}

// After an attach that worked, a detach follows in each case, even when the copy or the trial run
// fails. A program that is not found leaves no call in the list, so NoCp has no "cp -R" although
// the update got that far. DetachFails shows that a copied bundle is not swapped in when the image
// cannot be let go.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacosInstallFailure,
    ::testing::Values(MacosFailure{"MountFails",
                                   [](auto&, auto& p) { p.set("PASTELO_FAKE_HDIUTIL_FAIL", "attach"); },
                                   "Failed to mount DMG",
                                   {"hdiutil attach"},
                                   false},
                      MacosFailure{"NoHdiutil",
                                   [](auto&, auto& p) { path_without(p, "hdiutil"); },
                                   "Failed to mount DMG: No such file or directory",
                                   {},
                                   false},
                      // Nothing names a volume: the disk of the first line is let go.
                      MacosFailure{"NoMountPoint",
                                   [](auto&, auto& p) {
                                     write_output(p,
                                                  "/dev/disk4\tGUID_partition_scheme\t\n/dev/disk4s2\tApple_HFS\t\n");
                                   },
                                   "Unable to locate DMG mount point",
                                   {"hdiutil attach", "hdiutil detach"},
                                   true},
                      MacosFailure{"NoBundle",
                                   [](auto& t, auto&) {
                                     t.holds({".app/", "Read Me.txt", "Tool.app.zip"});
                                   },
                                   "No .app bundle found in mounted DMG",
                                   {"hdiutil attach", "hdiutil detach"},
                                   false},
                      MacosFailure{"NoCp",
                                   [](auto&, auto& p) { path_without(p, "cp"); },
                                   "Failed to copy app bundle: No such file or directory",
                                   {"hdiutil attach", "hdiutil detach"},
                                   false},
                      MacosFailure{"CopyRefused",
                                   [](auto&, auto& p) { p.set("PASTELO_FAKE_CP_FAIL", "1"); },
                                   "Failed to copy app bundle to /Applications",
                                   {"hdiutil attach", "cp -R", "hdiutil detach"},
                                   false},
                      MacosFailure{"DetachFails",
                                   [](auto&, auto& p) { p.set("PASTELO_FAKE_HDIUTIL_FAIL", "detach"); },
                                   "Failed to detach DMG",
                                   {"hdiutil attach", "cp -R", "hdiutil detach"},
                                   true},
                      MacosFailure{"BundleDoesNotStart",
                                   [](auto&, auto& p) { p.set("PASTELO_FAKE_APP_VERSION", "0.1.5"); },
                                   "The new version reports version \"0.1.5\" instead of 0.2.0",
                                   {"hdiutil attach", "cp -R", "hdiutil detach"},
                                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// An earlier failure left "/Volumes/Pastelo" mounted: the next attempt still finds its own
// mount point by the tab-separated column, blanks and all.
TEST_F(MacosInstall, FindsAMountPointWithABlankInItsName) {
  // The blank in the name must survive twice: when the mount point is read from the output, and
  // when it is passed to detach as one argument.
  const std::string mount_point = mp() + " 1";
  programs_->set("PASTELO_FAKE_MOUNT_POINT", mount_point);
  ASSERT_TRUE(install());
  EXPECT_EQ(programs_->calls().back(), (std::vector<std::string>{"hdiutil", "detach", mount_point}));
  EXPECT_FALSE(fs::exists(mount_point));
}

}  // namespace
}  // namespace pastelo
