// Trees made from outside input: opened without following links (open_beneath), removed
// whatever they hold (remove_tree).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "fixtures/child_run.hpp"
#include "support/beneath.hpp"
#include "support/remove_tree.hpp"

namespace pastelo {
namespace {

namespace fs = std::filesystem;

// Gives each test its own directory under /tmp and removes it afterwards, even when a test leaves
// folders whose modes deny access.
class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pastelo-tree-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real path from here on.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    (void)remove_tree(root_.string());
    // Clears what remove_tree may have left. The error_code overload keeps a failure here from
    // throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

struct OpenCase {
  const char* name;
  const char* path;
  // Otherwise the errno number the open must fail with.
  int error;  // 0: opens
};

class OpenBeneath : public Tree, public ::testing::WithParamInterface<OpenCase> {
 protected:
  // Tree::SetUp has to run first, because it creates root_. The tree then holds real folders, plus
  // links placed at the start, middle and end of the paths under test.
  void SetUp() override {
    Tree::SetUp();
    fs::create_directories(root_ / "top/share/applications");
    std::ofstream(root_ / "top/share/applications/entry.desktop") << "x";
    std::ofstream(root_ / "outside.txt") << "outside";
    fs::create_symlink("applications", root_ / "top/share/apps");          // inside, but a link
    fs::create_symlink("../../outside.txt", root_ / "top/share/out.txt");  // leads out
    fs::create_symlink("share", root_ / "top/data");
  }
};

TEST_P(OpenBeneath, FollowsNoLinkAtAnyComponent) {
  const UniqueFd top(::open((root_ / "top").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(top);
  // Both functions run on the same case, so they must agree on success and on the exact error
  // number.
  for (auto open : {open_beneath, open_beneath_by_walk}) {
    auto fd = open(top.get(), GetParam().path, O_RDONLY, 0);
    if (GetParam().error == 0) {
      EXPECT_TRUE(fd) << fd.error();
    } else {
      ASSERT_FALSE(fd) << GetParam().path;
      EXPECT_EQ(fd.error().error_number, GetParam().error) << fd.error();
    }
  }
}

// "share/../../outside.txt" and "/etc/passwd" name files that can exist, yet EINVAL is expected:
// the form of the path is refused, whatever it leads to. A link gives ELOOP even when its target
// lies inside the top folder, as "share/apps" does.
INSTANTIATE_TEST_SUITE_P(Cases, OpenBeneath,
                         ::testing::Values(OpenCase{"APlainPath", "share/applications/entry.desktop", 0},
                                           OpenCase{"ALinkAtTheEnd", "share/out.txt", ELOOP},
                                           OpenCase{"ALinkInTheMiddle", "share/apps/entry.desktop", ELOOP},
                                           OpenCase{"ALinkAtTheStart", "data/applications/entry.desktop", ELOOP},
                                           OpenCase{"ClimbingOut", "share/../../outside.txt", EINVAL},
                                           OpenCase{"Absolute", "/etc/passwd", EINVAL},
                                           OpenCase{"Missing", "share/none/entry.desktop", ENOENT}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever an unpacked image made: 3000 nested folders, some read-only, some closed to
// everyone, with files, removed by an ordinary user (root ignores the modes) that may hold
// 64 descriptors at once.
TEST_F(Tree, RemoveTreeRemovesAnyDepthAndAnyModeWithFewDescriptors) {
  constexpr int kLevels = 3000;
  // Root creates the tree but hands it to an unprivileged id, so that the modes set below really
  // restrict whoever removes it.
  const bool root = ::geteuid() == 0;
  int current = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(current, 0);
  const char* name = "top";
  // The modes change on the parent, after its child exists and is open, since a closed folder
  // would refuse both steps. Level 0 is left out because its parent is root_. At level 7 the
  // parent becomes read-only (0555), at level 14 it gets mode 0, and so on in turn.
  for (int level = 0; level < kLevels; ++level) {
    // Folders are made relative to an open descriptor. The full path grows by two characters a
    // level to about 6000, more than Linux accepts in one call (4096).
    ASSERT_EQ(::mkdirat(current, name, 0755), 0) << "level " << level;
    const int next = ::openat(current, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(next, 0);
    const int file = ::openat(next, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    if (root) ASSERT_EQ(::fchown(file, testing::UNPRIVILEGED_ID, testing::UNPRIVILEGED_ID), 0);
    ::close(file);
    if (root) ASSERT_EQ(::fchown(next, testing::UNPRIVILEGED_ID, testing::UNPRIVILEGED_ID), 0);
    // Closed or read-only once what it holds is made.
    if (level > 0 && level % 7 == 0) ASSERT_EQ(::fchmod(current, level % 2 ? 0555 : 0), 0);
    ::close(current);
    current = next;
    name = "d";
  }
  ::close(current);
  // Removing "top" needs write access to the folder that holds it, so root_ changes owner too.
  if (root) ASSERT_EQ(::chown(root_.c_str(), testing::UNPRIVILEGED_ID, testing::UNPRIVILEGED_ID), 0);

  auto removed = testing::run_in_child(
      [&]() -> Status {
        // With 64 descriptors for 3000 levels, a removal that kept one open for each level would
        // run out.
        const rlimit few{64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return fail("cannot lower the descriptor limit");
        return remove_tree((root_ / "top").string());
      },
      std::chrono::minutes(2), {.unprivileged_in = root_});
  ASSERT_TRUE(removed) << "the removal did not finish";
  EXPECT_TRUE(removed->ok) << removed->error;
  EXPECT_FALSE(fs::exists(root_ / "top"));
}

TEST_F(Tree, RemoveTreeRemovesALinkNotWhatItLeadsTo) {
  fs::create_directories(root_ / "kept");
  std::ofstream(root_ / "kept/file") << "x";
  fs::create_symlink(root_ / "kept", root_ / "link");
  ASSERT_TRUE(remove_tree((root_ / "link").string()));
  // is_symlink looks at the link itself, while exists would follow it to "kept".
  EXPECT_FALSE(fs::is_symlink(root_ / "link"));
  EXPECT_TRUE(fs::exists(root_ / "kept/file"));
  EXPECT_TRUE(remove_tree((root_ / "nothing-here").string())) << "nothing there is no failure";
}

}  // namespace
}  // namespace pastelo
