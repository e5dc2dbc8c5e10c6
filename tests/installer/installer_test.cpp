// What the installer and the uninstaller may touch: the desktop's links are judged by where
// they lead, an installation is removed only when this copy belongs to it, and a refusal
// changes nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "installer/first_install.hpp"
#include "installer/integration.hpp"
#include "installer/uninstall.hpp"
#include "update/installation.hpp"

namespace pastelo {
namespace {

namespace fs = std::filesystem;

// Everything a test touches lies below root_, including the user's bin and share folders in dirs_,
// so tree(root_) can show whether an operation changed anything.
class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pastelo-installer-test-XXXXXX").string();
    // mkdtemp writes the final name into the string's own buffer, so pattern holds the real path
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Symbolic links in the temporary path are resolved here, so paths built from root_ can be
    // compared with resolved ones even where the temporary folder is itself a link.
    root_ = fs::canonical(pattern);
    dirs_ = {(root_ / "home/.local/bin").string(), (root_ / "home/.local/share").string()};
  }
  void TearDown() override { fs::remove_all(root_); }

  // Creates missing parent folders and replaces the content of an existing file. The permissions
  // are set explicitly after writing, so the result does not depend on the umask.
  static void write(const fs::path& path, const std::string& text,
                    fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, perms);
  }

  // An installation as cmake --install makes it: the program, the entry, one icon, the marker.
  fs::path make_installation(const fs::path& dir) {
    // The program is a small script that prints a name and a version, and it needs owner_all to be
    // executable.
    write(dir / INSTALLED_EXECUTABLE, "#!/bin/sh\necho 'pastelo-app 0.1.0'\n", fs::perms::owner_all);
    write(dir / "share/applications/com.norvale.pastelo-app.desktop", "[Desktop Entry]\n");
    write(dir / "share/icons/hicolor/32x32/apps/com.norvale.pastelo-app.png", "png");
    write(dir / INSTALLATION_MARKER_PATH, "product=com.norvale.pastelo-app\nlayout=1\n");
    return dir;
  }

  // Looks a link up by its path relative to the installation. A miss is recorded as a test failure
  // that does not stop the test, and an empty link is returned so the caller can go on.
  IntegrationLink link_named(std::string_view relative) const {
    for (const auto& link : integration_links(dirs_))
      if (link.relative == relative) return link;
    ADD_FAILURE() << "no link for " << relative;
    return {};
  }

  // Lists files, folders and links by relative path. Directory iteration has no fixed order, so
  // the names are sorted to make two listings comparable. A missing folder gives an empty list,
  // and file contents are not part of the comparison.
  static std::vector<std::string> tree(const fs::path& dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(entry.path(), dir));
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
  UserDirs dirs_;
};

// A link into an installation that no longer exists is expected to be stale, not in the way, so
// the verdict cannot depend on the target still being there. A link to /bin/sh, whose target does
// exist, is in the way all the same.
TEST_F(InstallerTest, LinkPlacesAreJudgedByWhereTheyLead) {
  const fs::path mine = make_installation(root_ / "opt/pastelo");
  const fs::path other = make_installation(root_ / "elsewhere/pastelo");
  const IntegrationLink link = link_named(INSTALLED_EXECUTABLE);
  // create_symlink does not make parent folders, so the bin folder has to exist before the cases
  // run.
  fs::create_directories(fs::path(link.path).parent_path());
  struct Case {
    const char* name;
    std::function<void()> place;
    LinkPlace expected;
  };
  // The lambdas capture by reference and run later, inside the loop, each one preparing the place
  // just before it is inspected.
  const std::vector<Case> cases = {
      {"nothing there", [] {}, LinkPlace::empty},
      {"a link to this installation", [&] { fs::create_symlink(mine / INSTALLED_EXECUTABLE, link.path); },
       LinkPlace::this_one},
      {"a link to another installation", [&] { fs::create_symlink(other / INSTALLED_EXECUTABLE, link.path); },
       LinkPlace::stale},
      {"a link to a removed installation",
       [&] { fs::create_symlink(root_ / "gone/pastelo" / INSTALLED_EXECUTABLE, link.path); }, LinkPlace::stale},
      {"a link to some other program", [&] { fs::create_symlink("/bin/sh", link.path); }, LinkPlace::in_the_way},
      {"a file of the user's", [&] { write(link.path, "#!/bin/sh\n"); }, LinkPlace::in_the_way},
      {"a folder", [&] { fs::create_directory(link.path); }, LinkPlace::in_the_way},
  };
  for (const auto& c : cases) {
    // remove_all on a symbolic link deletes the link and not its target, so both installations
    // survive from one case to the next.
    fs::remove_all(link.path);
    c.place();
    EXPECT_EQ(inspect_link(link, mine.string()), c.expected) << c.name;
  }
}

// The result lists the links that are in place, not just those newly made: a second run over
// correct links must report the same three. The marker file gets no link.
TEST_F(InstallerTest, IntegrateLinksEveryFileTheInstallationHasAndKeepsWhatIsRight) {
  const fs::path dir = make_installation(root_ / "opt/pastelo");
  auto done = integrate(dirs_, dir.string());
  ASSERT_TRUE(done) << done.error().text;
  EXPECT_EQ(done->linked.size(), 3u) << "the program, the entry and the one icon it has";
  EXPECT_EQ(fs::read_symlink(dirs_.bin_dir + "/pastelo-app"), dir / INSTALLED_EXECUTABLE);
  // The test installation has no metainfo file, so not even the parent folder for its link may
  // appear.
  EXPECT_FALSE(fs::exists(dirs_.data_dir + "/metainfo")) << "no link, and no folder, for a file it does not have";
  auto again = integrate(dirs_, dir.string());
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_EQ(again->linked, done->linked);
}

TEST_F(InstallerTest, InstallRefusesAForeignFolderOrALinkInTheWayAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* error_starts;
  };
  const fs::path parent = root_ / "opt";
  const std::vector<Case> cases = {
      {"a foreign folder at the place", [&] { write(parent / "pastelo/notes.txt", "mine"); }, "Cannot install: "},
      {"a file where the command goes", [&] { write(dirs_.bin_dir + "/pastelo-app", "mine"); }, "Cannot install: "},
  };
  for (const auto& c : cases) {
    // Both trees are wiped so that what one case prepared cannot cause the refusal in the next.
    fs::remove_all(root_ / "opt");
    fs::remove_all(root_ / "home");
    c.prepare();
    // The snapshot is taken after prepare(), so it includes the obstacle itself, which must still
    // be there after the refusal.
    const auto before = tree(root_);
    ImageInstall request{(root_ / "no-image.tar.gz").string(), parent.string(), dirs_, {}};
    auto installed = install_image(request);
    ASSERT_FALSE(installed) << c.name;
    EXPECT_TRUE(installed.error().text.starts_with(c.error_starts)) << c.name << ": " << installed.error().text;
    EXPECT_EQ(installed.error().text.find('\n'), std::string::npos) << c.name << ": one line";
    EXPECT_EQ(tree(root_), before) << c.name << ": nothing changed";
  }
}

// Uninstalls twice: first with purge off, which must leave the config folder alone, then with
// purge on, which must take config.json but not a file the store did not make.
TEST_F(InstallerTest, UninstallRemovesTheInstallationAndItsLinksOnly) {
  const fs::path dir = make_installation(root_ / "opt/pastelo");
  ASSERT_TRUE(integrate(dirs_, dir.string()));
  // Not Pastelo's: a file of the user's where a link could go, and another program's link.
  write(dirs_.data_dir + "/icons/hicolor/48x48/apps/com.norvale.pastelo-app.png", "the user's own");
  // This file shares a folder with the link to Pastelo's own 32x32 icon, so the link must go while
  // the folder stays.
  write(dirs_.data_dir + "/icons/hicolor/32x32/apps/other.png", "another program's");
  const fs::path config = root_ / "home/.config/pastelo";
  write(config / "config.json", "{}");
  write(config / "notes.txt", "the user's");

  // The request names the running program, not the installation folder, which has to be worked out
  // from that path. The last value is purge.
  UninstallRequest request{(dir / INSTALLED_EXECUTABLE).string(), "0.1.0", dirs_, config.string(), false};
  auto done = uninstall(request);
  ASSERT_TRUE(done) << done.error().text;
  // Trouble can be reported on two levels: as an error in place of a result, or as a failure
  // inside a result. Both have to be absent.
  EXPECT_FALSE(done->failure) << *done->failure;
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(tree(root_ / "opt"), std::vector<std::string>{});
  // The bin and share/applications folders that integrate() filled are gone because nothing else
  // was in them. The 48x48 icon stays although its name is one of Pastelo's, since it is a regular
  // file and not a link into the installation.
  EXPECT_EQ(tree(root_ / "home/.local"),
            (std::vector<std::string>{"share", "share/icons", "share/icons/hicolor", "share/icons/hicolor/32x32",
                                      "share/icons/hicolor/32x32/apps", "share/icons/hicolor/32x32/apps/other.png",
                                      "share/icons/hicolor/48x48", "share/icons/hicolor/48x48/apps",
                                      "share/icons/hicolor/48x48/apps/com.norvale.pastelo-app.png"}));
  EXPECT_NE(std::find(done->lines.begin(), done->lines.end(), "Removed Pastelo 0.1.0 from " + dir.string()),
            done->lines.end());
  EXPECT_EQ(tree(config), (std::vector<std::string>{"config.json", "notes.txt"})) << "settings are kept";

  // --purge: the store's own files go, the user's own stay.
  make_installation(dir);
  // The installation was made again without integrate(), so this run also shows that missing links
  // do not make an uninstall fail.
  request.purge = true;
  ASSERT_TRUE(uninstall(request));
  // The config folder itself survives because notes.txt is still in it.
  EXPECT_EQ(tree(config), std::vector<std::string>{"notes.txt"});
}

// Each request points at a program that fails a different condition: the folder it lies in, the
// marker, or its very existence. A properly marked installation stands beside them and must not be
// touched.
TEST_F(InstallerTest, UninstallRefusesACopyThatWasNotInstalledAndRemovesNothing) {
  const fs::path dir = make_installation(root_ / "opt/pastelo");
  const fs::path unmarked = root_ / "build";
  write(unmarked / INSTALLED_EXECUTABLE, "#!/bin/sh\n", fs::perms::owner_all);
  write(root_ / "tools/pastelo-app", "#!/bin/sh\n", fs::perms::owner_all);
  struct Case {
    const char* name;
    fs::path executable;
    const char* error_part;
  };
  const std::vector<Case> cases = {
      {"a program outside a bin folder", root_ / "tools/pastelo-app", "it is not in an installation's bin folder"},
      {"a folder without the marker", unmarked / INSTALLED_EXECUTABLE, "is not a Pastelo installation"},
      {"no program at all", root_ / "missing/bin/pastelo-app", "the location of this copy of Pastelo is unknown"},
  };
  // One snapshot serves all the cases, since none of them may change anything.
  const auto before = tree(root_);
  for (const auto& c : cases) {
    // Purge is on, so a refusal has to come before any removal, settings included.
    auto done = uninstall({c.executable.string(), "0.1.0", dirs_, "", true});
    ASSERT_FALSE(done) << c.name;
    EXPECT_TRUE(done.error().text.starts_with("Cannot uninstall: ")) << done.error().text;
    EXPECT_NE(done.error().text.find(c.error_part), std::string::npos) << c.name << ": " << done.error().text;
    EXPECT_TRUE(done.error().text.ends_with("; nothing was removed")) << done.error().text;
    EXPECT_EQ(tree(root_), before) << c.name;
  }
  EXPECT_TRUE(fs::exists(dir / INSTALLED_EXECUTABLE));
}

}  // namespace
}  // namespace pastelo
