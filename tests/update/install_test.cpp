// install_macos and detach_dmg with the fake hdiutil and cp first on PATH.
#include <gtest/gtest.h>

#include "update/install.hpp"
#include "update_test_env.hpp"

namespace pastelo {
namespace {

constexpr std::chrono::milliseconds kStepLimit = std::chrono::minutes(1);

using testing::PrintTo;

using testing::FakePrograms;
using Calls = std::vector<std::vector<std::string>>;

class InstallMacos : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FakePrograms::usable()) GTEST_SKIP() << "the fake hdiutil needs a writable /Volumes";
    programs_ = std::make_unique<FakePrograms>();
    image_ = (programs_->work_dir() / "Pastelo.dmg").string();
    testing::write_file(image_, "image");
  }
  // The image holds these entries (names ending in "/" are folders).
  void image_holds(std::initializer_list<const char*> entries) {
    auto dir = programs_->work_dir() / "contents";
    std::filesystem::create_directories(dir);
    for (std::string e : entries) {
      if (e.ends_with('/'))
        std::filesystem::create_directories(dir / e);
      else
        testing::write_file(dir / e, "file");
    }
    programs_->set("PASTELO_FAKE_IMAGE_CONTENTS", dir.string());
  }
  const std::string& mp() const { return programs_->mount_point(); }
  Calls mount_copy_detach(const std::string& bundle) const {
    return {{"hdiutil", "attach", image_, "-nobrowse"},
            {"cp", "-R", mp() + "/" + bundle, "/Applications/"},
            {"hdiutil", "detach", mp()}};
  }

  std::unique_ptr<FakePrograms> programs_;
  std::string image_;
};

TEST_F(InstallMacos, CopiesTheBundleBesideOtherEntries) {
  image_holds({"Read Me.txt", "Applications/", "Tool.app/"});
  ASSERT_TRUE(install_macos(image_, kStepLimit));
  EXPECT_EQ(programs_->calls(), mount_copy_detach("Tool.app"));
  EXPECT_TRUE(std::filesystem::is_directory(programs_->applications_dir() / "Tool.app"));
  EXPECT_FALSE(std::filesystem::exists(mp()));
}

TEST_F(InstallMacos, TakesAnUpperCaseExtensionAndIgnoresABareDotApp) {
  image_holds({".app/", "Tool.APP/"});
  ASSERT_TRUE(install_macos(image_, kStepLimit));
  EXPECT_EQ(programs_->calls(), mount_copy_detach("Tool.APP"));
}

TEST_F(InstallMacos, InstallsOneOfTwoBundles) {
  image_holds({"A.app/", "B.app/"});
  ASSERT_TRUE(install_macos(image_, kStepLimit));
  auto calls = programs_->calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_TRUE(calls[1][2] == mp() + "/A.app" || calls[1][2] == mp() + "/B.app") << calls[1][2];
}

class InstallMacosFailure;
struct Failure {
  const char* name;
  std::function<void(InstallMacosFailure&, FakePrograms&)> arrange;
  const char* error;
  std::vector<std::string> programs_run;  // in order
  bool left_mounted;
};

class InstallMacosFailure : public InstallMacos, public ::testing::WithParamInterface<Failure> {
 public:
  void holds(std::initializer_list<const char*> entries) { image_holds(entries); }
};

TEST_P(InstallMacosFailure, ReturnsItsErrorText) {
  const Failure& f = GetParam();
  f.arrange(*this, *programs_);
  auto installed = install_macos(image_, kStepLimit);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), f.error);
  std::vector<std::string> run;
  for (auto& call : programs_->calls()) run.push_back(call[0] + " " + call[1]);
  EXPECT_EQ(run, f.programs_run);
  EXPECT_EQ(std::filesystem::exists(mp()), f.left_mounted);
}

void path_without(FakePrograms& p, const char* program) {
  // A PATH with only the other fake program.
  auto dir = p.work_dir() / "bin";
  std::filesystem::create_directories(dir);
  const char* other = std::string(program) == "cp" ? "hdiutil" : "cp";
  std::filesystem::create_symlink(std::filesystem::path(PASTELO_FAKE_BIN_DIR) / other, dir / other);
  p.set("PATH", dir.string());
}

void write_output(FakePrograms& p, const char* text) {
  auto file = p.work_dir() / "attach.out";
  testing::write_file(file, text);
  p.set("PASTELO_FAKE_ATTACH_OUTPUT", file.string());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallMacosFailure,
    ::testing::Values(
        Failure{"MountFails",
                [](auto&, auto& p) { p.set("PASTELO_FAKE_HDIUTIL_FAIL", "attach"); },
                "Failed to mount DMG",
                {"hdiutil attach"},
                false},
        Failure{"NoHdiutil",
                [](auto&, auto& p) { path_without(p, "hdiutil"); },
                "Failed to mount DMG: No such file or directory",
                {},
                false},
        Failure{"VolumeNameWithBlank",
                [](auto&, auto& p) {
                  write_output(p, "/dev/disk4\tGUID_partition_scheme\t\n/dev/disk4s2\tApple_HFS\t/Volumes/Some Name\n");
                },
                "Unable to locate DMG mount point",
                {"hdiutil attach"},
                true},
        Failure{"NoBundle",
                [](auto& t, auto&) {
                  t.holds({".app/", "Read Me.txt", "Tool.app.zip"});
                },
                "No .app bundle found in mounted DMG",
                {"hdiutil attach"},
                true},
        Failure{"NoCp",
                [](auto&, auto& p) { path_without(p, "cp"); },
                "Failed to copy app bundle: No such file or directory",
                {"hdiutil attach"},
                true},
        Failure{"CopyRefused",
                [](auto&, auto& p) { p.set("PASTELO_FAKE_CP_FAIL", "1"); },
                "Failed to copy app bundle to /Applications",
                {"hdiutil attach", "cp -R", "hdiutil detach"},
                false},
        Failure{"DetachFails",
                [](auto&, auto& p) { p.set("PASTELO_FAKE_HDIUTIL_FAIL", "detach"); },
                "Failed to detach DMG",
                {"hdiutil attach", "cp -R", "hdiutil detach"},
                true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallMacos, DetachReportsAFailedUnmount) {
  EXPECT_EQ(detach_dmg("/Volumes/not-mounted-" + std::to_string(::getpid()), kStepLimit).error(),
            "Failed to detach DMG");
  programs_->set("PATH", "/nonexistent");
  EXPECT_EQ(detach_dmg(mp(), kStepLimit).error(), "Failed to detach DMG: No such file or directory");
}

}  // namespace
}  // namespace pastelo
