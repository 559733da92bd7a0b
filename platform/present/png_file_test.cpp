#include "platform/present/png_file.h"

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "testkit/fake_machine.h"
#include "platform/present/png_presenter.h"
#include "testkit/testkit.h"

namespace present {
namespace {

using testkit::FakeMachine;
using testkit::TestPicture;

// Reads a PNG back as 8-bit RGB; an empty picture when it cannot.
pc::MonitorPicture ReadPng(const std::string& path) {
  pc::MonitorPicture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return {};
  picture.graphics = true;
  return picture;
}

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WritePngFile, WritesEveryPixelAtItsOwnResolution) {
  testkit::TempDir dir;
  pc::MonitorPicture picture = TestPicture(720, 348);
  std::string error;
  ASSERT_TRUE(WritePngFile(dir / "out.png", picture, &error)) << error;
  pc::MonitorPicture back = ReadPng(dir / "out.png");
  EXPECT_EQ(back.width, 720);
  EXPECT_EQ(back.height, 348);
  EXPECT_TRUE(back.rgb == picture.rgb);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.png"});
}

TEST(WritePngFile, FailureKeepsTheOldFileAndLeavesNoTemporary) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "out.png", "old picture");
  // A file-size limit makes the write fail part-way, as a full disk would.
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  std::string error;
  bool written = WritePngFile(dir / "out.png", TestPicture(640, 480), &error);
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(written);
  EXPECT_EQ(error, "Cannot write " + (dir / "out.png") + ": File too large");
  EXPECT_EQ(testkit::ReadFile(dir / "out.png"), "old picture");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.png"});
}

TEST(WritePngFile, MissingDirectoryIsReported) {
  testkit::TempDir dir;
  std::string error;
  EXPECT_FALSE(WritePngFile(dir / "no/out.png", TestPicture(4, 4), &error));
  EXPECT_EQ(error, "Cannot write " + (dir / "no/out.png") + ": No such file or directory");
}

TEST(PngPresenter, WritesThePictureShownJustBeforeGraphicsIsLeft) {
  testkit::TempDir dir;
  FakeMachine machine;
  PngPresenter presenter(dir / "shot.png");
  machine.SetObserver(&presenter);
  pc::MonitorPicture text;
  text.width = 720;
  text.height = 400;
  text.rgb.resize(720 * 400 * 3);
  machine.picture = text;
  machine.ChangeMode(TestPicture(320, 200));  // text left: no file
  EXPECT_FALSE(presenter.written());
  EXPECT_FALSE(std::filesystem::exists(dir / "shot.png"));
  pc::MonitorPicture shown = TestPicture(320, 200);
  shown.rgb[0] = 0xAB;
  machine.picture = shown;
  machine.ChangeMode(text);  // graphics left
  EXPECT_TRUE(presenter.written());
  EXPECT_TRUE(ReadPng(dir / "shot.png").rgb == shown.rgb);
}

TEST(PngPresenter, NoGraphicsModeNoFile) {
  testkit::TempDir dir;
  FakeMachine machine;
  {
    PngPresenter presenter(dir / "shot.png");
    machine.SetObserver(&presenter);
    machine.ChangeMode({});
    machine.ChangeMode({});
    machine.SetObserver(nullptr);
  }
  EXPECT_TRUE(Names(dir.path()).empty());
}

}  // namespace
}  // namespace present
