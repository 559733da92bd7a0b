#include "platform/present/png_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "testkit/fake_machine.h"
#include "platform/present/png_presenter.h"
#include "testkit/png_reader.h"
#include "testkit/testkit.h"

namespace present {
namespace {

using testkit::FakeMachine;
using testkit::TestPicture;

// A picture as a mode shows it: `colours` colours, in dithered stripes.
pc::MonitorPicture ModePicture(int width, int height, int colours) {
  pc::MonitorPicture picture;
  picture.width = width;
  picture.height = height;
  picture.graphics = true;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int index = ((x / 3) * 7 + (y / 2) * 13 + ((x + y) & 1)) % colours;
      picture.rgb.push_back(static_cast<std::uint8_t>((index * 4) | (index >> 4)));
      picture.rgb.push_back(static_cast<std::uint8_t>(255 - index));
      picture.rgb.push_back(static_cast<std::uint8_t>(index * 37));
    }
  }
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

// Every monitor picture (at most 256 colours) is written as a palette image
// and reads back as the same picture; more colours fall back to RGB.
TEST(WritePngFile, ReadsBackAsTheSamePicture) {
  struct {
    int width, height, colours;
    bool palette;
  } cases[] = {{320, 200, 256, true}, {720, 348, 2, true}, {640, 350, 16, true}, {1024, 768, 256, true},
               {1, 1, 1, true}, {321, 199, 255, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    testkit::TempDir dir;
    pc::MonitorPicture picture = ModePicture(c.width, c.height, c.colours);
    std::string error;
    ASSERT_TRUE(WritePngFile(dir / "out.png", picture, &error)) << error;
    std::optional<testkit::PngImage> back = testkit::ReadPngFile(dir / "out.png");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->width, c.width);
    EXPECT_EQ(back->height, c.height);
    EXPECT_EQ(back->palette, c.palette);
    EXPECT_EQ(back->palette_entries, std::min(c.colours, c.width * c.height));
    EXPECT_TRUE(back->rgb == picture.rgb);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.png"});
  }
  testkit::TempDir dir;
  pc::MonitorPicture many = TestPicture(720, 348);  // far more than 256 colours
  std::string error;
  ASSERT_TRUE(WritePngFile(dir / "out.png", many, &error)) << error;
  std::optional<testkit::PngImage> back = testkit::ReadPngFile(dir / "out.png");
  ASSERT_TRUE(back.has_value());
  EXPECT_FALSE(back->palette);
  EXPECT_TRUE(back->rgb == many.rgb);
}

// A picture the machine gives as colour numbers makes the same file as its
// RGB form: the same palette order (first pixel first), numbers that show
// the same colour sharing one entry, in each kind of graphics memory.
TEST(WritePngFile, ColourNumbersMakeTheSameFileAsTheirColours) {
  struct {
    const char* adapter;
    std::uint16_t mode;
  } cases[] = {{"vga", 0x12}, {"vga", 0x0D}, {"ega", 0x10}, {"vga", 0x13}, {"mcga", 0x13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.adapter) + " mode " + std::to_string(c.mode));
    std::string error;
    std::unique_ptr<pc::Machine> m = pc::CreateMachine(c.adapter, &error);
    ASSERT_NE(m, nullptr) << error;
    pc::Registers r;
    r.ax = c.mode;
    m->Interrupt(0x10, r);
    std::vector<std::uint8_t> bytes(4000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 37 + i / 7) % 251);
    if (c.mode == 0x13) {
      // DAC 40 and 200 show the same colour; 200 comes first on the screen.
      for (std::uint8_t number : {std::uint8_t{40}, std::uint8_t{200}}) {
        m->Out8(0x3C8, number);
        for (std::uint8_t level : {std::uint8_t{63}, std::uint8_t{0}, std::uint8_t{21}}) m->Out8(0x3C9, level);
      }
      bytes[0] = 200;
      bytes[5] = 40;
      m->WriteBlock(0xA000, 100, bytes.data(), bytes.size());
    } else {
      for (std::uint16_t plane = 0; plane < 4; ++plane) {  // each plane its own pattern
        m->Out16(0x3C4, static_cast<std::uint16_t>((0x100 << plane) | 0x02));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
          m->Write8(0xA000, static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(bytes[i] * (plane + 3)));
        }
      }
    }
    pc::NumberedPicture numbered;
    ASSERT_TRUE(m->MonitorNumbers(&numbered));
    testkit::TempDir dir;
    ASSERT_TRUE(WritePngFile(dir / "numbers.png", numbered, &error)) << error;
    ASSERT_TRUE(WritePngFile(dir / "colours.png", m->Monitor(), &error)) << error;
    EXPECT_EQ(testkit::ReadFile(dir / "numbers.png"), testkit::ReadFile(dir / "colours.png"));
  }
  std::string error;
  std::unique_ptr<pc::Machine> text = pc::CreateMachine("vga", &error);
  pc::NumberedPicture numbered;
  EXPECT_FALSE(text->MonitorNumbers(&numbered));  // a text screen has no colour numbers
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
  // A file-size limit is a full disk, as everywhere in these programs.
  EXPECT_EQ(error, "Cannot write " + (dir / "out.png") + ": No space left on device");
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
  EXPECT_TRUE(testkit::ReadPngPicture(dir / "shot.png").rgb == shown.rgb);
}

// After the kit has set a text mode the display shows text: leaving it
// writes nothing, whatever the monitor is asked.
TEST(PngPresenter, LeavingATextModeTheKitSetWritesNothing) {
  testkit::TempDir dir;
  FakeMachine machine;
  PngPresenter presenter(dir / "shot.png");
  machine.SetObserver(&presenter);
  machine.ChangeMode(TestPicture(320, 200));
  presenter.TextModeSet();
  machine.ChangeMode(TestPicture(640, 480));
  EXPECT_FALSE(presenter.written());
  machine.ChangeMode({});  // the graphics mode entered last is left
  EXPECT_TRUE(presenter.written());
  EXPECT_EQ(testkit::ReadPngPicture(dir / "shot.png").width, 640);
  machine.SetObserver(nullptr);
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
