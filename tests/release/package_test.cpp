// package: the Linux update image of an install tree, the same bytes for the same tree,
// what the app's own unpacking makes of it, and the trees it refuses.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include "release_tool.hpp"
#include "support/process.hpp"
#include "update/installation.hpp"
#include "update/unpack.hpp"
#include "update_test_env.hpp"

namespace pastelo {
namespace {

namespace fs = std::filesystem;
using testing::make_install_tree;
using testing::PrintTo;
using testing::read_file;
using testing::run_tool;
using testing::TempDir;

std::string package(const fs::path& tree, const fs::path& image) {
  auto run = run_tool({"package", tree.string(), "-o", image.string()});
  EXPECT_EQ(run.status, 0) << run.output;
  return read_file(image);
}

void set_mtime(const fs::path& path, long seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(PackageTool, WritesTheSameBytesForTheSameTree) {
  TempDir first, second, out;
  const auto tree = make_install_tree(first.path(), "0.2.0");
  const std::string image = package(tree, out.path() / "a.tar.gz");
  EXPECT_EQ(package(tree, out.path() / "b.tar.gz"), image);

  // The same content made another way: other creation order, times, owner-only modes.
  const auto other = second.path() / "pastelo";
  fs::create_directories(other / "share/empty");
  testing::write_file(other / "share/icons/icon.png", std::string(3000, '\x89'));
  testing::write_file(other / "share/applications/com.norvale.pastelo-app.desktop", "[Desktop Entry]\nName=Pastelo\n");
  testing::write_installation(other, "0.2.0");
  fs::create_symlink("../share/icons/icon.png", other / "bin/icon.png");
  fs::permissions(other / "bin/pastelo-app", fs::perms(0700));
  fs::permissions(other / "share/icons/icon.png", fs::perms(0600));
  fs::permissions(other / "share", fs::perms(0700));
  long t = 1000;
  for (const auto& entry : fs::recursive_directory_iterator(other)) set_mtime(entry.path(), t += 7777);
  set_mtime(other, 42);
  EXPECT_EQ(package(other, out.path() / "c.tar.gz"), image);
}

struct Entry {
  std::string name;
  unsigned mode;
  std::string link;
  friend bool operator==(const Entry&, const Entry&) = default;
};

TEST(PackageTool, WritesOneTopFolderWithoutTimesOrOwnersThatTheAppUnpacks) {
  TempDir dir, out, unpacked;
  const auto tree = make_install_tree(dir.path(), "0.2.0");
  fs::permissions(tree / "bin/pastelo-app", fs::perms(0700));
  const auto image = out.path() / "Pastelo-0.2.0.tar.gz";
  const std::string bytes = package(tree, image);

  // gzip: no time, no file name (flags 0).
  ASSERT_GE(bytes.size(), 10u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x1f\x8b\x08\x00", 4));
  EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0'));

  std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  ASSERT_EQ(archive_read_open_filename(reader.get(), image.c_str(), 10240), ARCHIVE_OK);
  std::vector<Entry> entries;
  archive_entry* e = nullptr;
  while (archive_read_next_header(reader.get(), &e) == ARCHIVE_OK) {
    EXPECT_EQ(archive_entry_mtime(e), 0);
    EXPECT_EQ(archive_entry_uid(e), 0);
    EXPECT_EQ(archive_entry_gid(e), 0);
    // No owner names: libarchive reads an absent name as null or "" depending on the format.
    EXPECT_STREQ(archive_entry_uname(e) ? archive_entry_uname(e) : "", "");
    EXPECT_STREQ(archive_entry_gname(e) ? archive_entry_gname(e) : "", "");
    entries.push_back({archive_entry_pathname(e), static_cast<unsigned>(archive_entry_mode(e)),
                       archive_entry_symlink(e) ? archive_entry_symlink(e) : ""});
  }
  EXPECT_EQ(entries, (std::vector<Entry>{
                         {"pastelo/", S_IFDIR | 0755, ""},
                         {"pastelo/bin/", S_IFDIR | 0755, ""},
                         {"pastelo/bin/icon.png", S_IFLNK | 0777, "../share/icons/icon.png"},
                         {"pastelo/bin/pastelo-app", S_IFREG | 0755, ""},
                         {"pastelo/share/", S_IFDIR | 0755, ""},
                         {"pastelo/share/applications/", S_IFDIR | 0755, ""},
                         {"pastelo/share/applications/com.norvale.pastelo-app.desktop", S_IFREG | 0644, ""},
                         {"pastelo/share/com.norvale.pastelo-app/", S_IFDIR | 0755, ""},
                         {"pastelo/share/com.norvale.pastelo-app/installation", S_IFREG | 0644, ""},
                         {"pastelo/share/empty/", S_IFDIR | 0755, ""},
                         {"pastelo/share/icons/", S_IFDIR | 0755, ""},
                         {"pastelo/share/icons/icon.png", S_IFREG | 0644, ""},
                     }));

  // The app's own unpacking takes it, as the tree it was.
  auto top = unpack_archive(image, unpacked.path(), unpack_limits_for(bytes.size()));
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(fs::path(*top).filename(), "pastelo");
  EXPECT_EQ(read_file(fs::path(*top) / "bin/pastelo-app"), testing::version_program("0.2.0"));
  EXPECT_EQ(testing::mode_of(fs::path(*top) / "bin/pastelo-app"), 0755u);
  EXPECT_EQ(read_file(fs::path(*top) / "bin/icon.png"), std::string(3000, '\x89'));  // through the link
  EXPECT_TRUE(fs::is_directory(fs::path(*top) / "share/empty"));
}

struct Refusal {
  const char* name;
  // Spoils the tree at TOP (or chooses the image path); returns the image path to ask for.
  std::function<fs::path(const fs::path& top, const fs::path& out)> arrange;
  const char* error;
};

class PackageToolRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(PackageToolRefusal, WritesNoImage) {
  TempDir dir, out;
  const auto top = make_install_tree(dir.path(), "0.2.0");
  const fs::path image = GetParam().arrange(top, out.path());
  auto run = run_tool({"package", top.string(), "-o", image.string()});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(GetParam().error), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(image));
  EXPECT_TRUE(fs::is_empty(out.path()));  // nothing half-written beside it either
}

fs::path image_in(const fs::path& out) { return out / "image.tar.gz"; }

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageToolRefusal,
    ::testing::
        Values(Refusal{"NoExecutable",
                       [](const fs::path& top, const fs::path& out) {
                         fs::remove(top / "bin/pastelo-app");
                         return image_in(out);
                       },
                       "has no executable bin/pastelo-app"},
               Refusal{"ExecutableNotExecutable",
                       [](const fs::path& top, const fs::path& out) {
                         fs::permissions(top / "bin/pastelo-app", fs::perms(0644));
                         return image_in(out);
                       },
                       "has no executable bin/pastelo-app"},
               Refusal{"ExecutableIsALink",
                       [](const fs::path& top, const fs::path& out) {
                         fs::rename(top / "bin/pastelo-app", top / "bin/real-app");
                         fs::create_symlink("real-app", top / "bin/pastelo-app");
                         return image_in(out);
                       },
                       "has no executable bin/pastelo-app"},
               Refusal{"Fifo",
                       [](const fs::path& top, const fs::path& out) {
                         EXPECT_EQ(::mkfifo((top / "share/pipe").c_str(), 0644), 0);
                         return image_in(out);
                       },
                       "share/pipe is a FIFO"},
               Refusal{"Socket",
                       [](const fs::path& top, const fs::path& out) {
                         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                         sockaddr_un address{};
                         address.sun_family = AF_UNIX;
                         const std::string path = (top / "sock").string();
                         std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
                         EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
                         ::close(fd);
                         return image_in(out);
                       },
                       "sock is a socket"},
               Refusal{"DeviceFile",
                       [](const fs::path& top, const fs::path& out) {
                         if (::mknod((top / "share/null").c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0)
                           EXPECT_EQ(::mkfifo((top / "share/null").c_str(), 0644),
                                     0);  // no right to make devices here
                         return image_in(out);
                       },
                       "share/null is a"},
               Refusal{"AbsoluteLink",
                       [](const fs::path& top, const fs::path& out) {
                         fs::create_symlink("/etc/passwd", top / "share/passwd");
                         return image_in(out);
                       },
                       "share/passwd is a link to /etc/passwd, outside the tree"},
               Refusal{"LinkClimbingOut",
                       [](const fs::path& top, const fs::path& out) {
                         fs::create_symlink("../../outside", top / "bin/out");
                         return image_in(out);
                       },
                       "bin/out is a link to ../../outside, outside the tree"},
               // Each link judged by its own text stays inside; followed, bin/s is the tree's parent.
               Refusal{"LinkChainLeavingTheTree",
                       [](const fs::path& top, const fs::path& out) {
                         fs::create_symlink("..", top / "bin/up");
                         fs::create_symlink("up/..", top / "bin/s");
                         return image_in(out);
                       },
                       "bin/s is a link to up/.., outside the tree"},
               Refusal{"NotAnInstallation",
                       [](const fs::path& top, const fs::path& out) {
                         fs::remove(top / testing::INSTALLATION_MARKER_PATH);
                         return image_in(out);
                       },
                       "is not a Pastelo installation: it has no share/com.norvale.pastelo-app/installation"},
               Refusal{"MarkerOfAnotherProduct",
                       [](const fs::path& top, const fs::path& out) {
                         testing::write_file(top / testing::INSTALLATION_MARKER_PATH,
                                             "product=org.example.other\nlayout=1\n");
                         return image_in(out);
                       },
                       "is not a Pastelo installation: share/com.norvale.pastelo-app/installation names "
                       "another product"},
               Refusal{"ImageInsideTheTree",
                       [](const fs::path& top, const fs::path&) { return top / "share/image.tar.gz"; },
                       "would lie inside the tree it packs"},
               Refusal{
                   "NotAFolder",
                   [](const fs::path& top, const fs::path& out) {
                     fs::remove_all(top);
                     testing::write_file(top, "a file");
                     return image_in(out);
                   },
                   "is not a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// The marker cmake --install writes is the one the app and this tool read.
TEST(InstallationMarker, IsWrittenByCmakeInstallAsTheAppReadsIt) {
#ifndef PASTELO_BUILD_DIR
  GTEST_SKIP() << "this build has no application to install";
#else
  TempDir prefix;
  auto run = run_program({PASTELO_CMAKE_COMMAND, "--install", PASTELO_BUILD_DIR, "--component", "installation_marker",
                          "--prefix", prefix.path().string()},
                         {.capture_output = true, .time_limit = std::chrono::minutes(2)});
  ASSERT_TRUE(run) << run.error();
  ASSERT_TRUE(run->succeeded) << run->output;
  const fs::path installed = prefix.path() / "pastelo";
  EXPECT_EQ(read_file(installed / testing::INSTALLATION_MARKER_PATH), testing::INSTALLATION_MARKER);
  testing::write_program(installed / "bin/pastelo-app", testing::version_program("0.1.0"));
  auto checked = check_installation(installed.string());
  EXPECT_TRUE(checked) << checked.error();
#endif
}

TEST(PackageTool, RefusesAnIncompleteCommandLineWithStatus2) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"package", "tree"},
                                               {"package", "-o", "x.tar.gz"},
                                               {"package", "a", "b", "-o", "x"},
                                               {"package", "tree", "-o", "x", "--level", "9"}}) {
    auto run = run_tool(args);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("pastelo-release package --help"), std::string::npos) << run.output;
  }
  auto help = run_tool({"package", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("usage: pastelo-release package INSTALL_DIR -o IMAGE")) << help.output;
}

}  // namespace
}  // namespace pastelo
