// gifview run as a user runs it: command line, environment, keys on
// standard input, the picture as a PNG file.

#include <gtest/gtest.h>

#include "testkit/testkit.h"
#include "viewer/png_test_support.h"
#include "viewer/test_support.h"

namespace gifview {
namespace {

using testing::BuildGif;
using testing::GifRecipe;

// 8 x 4, four colours (black, dark grey, light grey, white), rows 0 1 2 3.
std::string Stripes() {
  GifRecipe recipe;
  recipe.screen_width = recipe.width = 8;
  recipe.screen_height = recipe.height = 4;
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < 4; ++y) pixels.insert(pixels.end(), 8, static_cast<std::uint8_t>(y));
  recipe.codes = testing::EncodeLzw(pixels, 2);
  return testing::ToString(BuildGif(recipe));
}

std::map<std::string, std::optional<std::string>> Environment(const std::string& adapter,
                                                              const std::string& output) {
  return {{"GIFVIEW_ADAPTER", adapter}, {"GIFVIEW_OUTPUT", output}};
}

testkit::Case MakeCase(std::string name, std::map<std::string, std::string> files,
                       std::vector<std::string> arguments, std::string adapter, std::string expected_stdout,
                       std::vector<std::string> absent_files) {
  testkit::Case c;
  c.name = std::move(name);
  c.files = std::move(files);
  c.arguments = std::move(arguments);
  c.environment = Environment(adapter, "out.png");
  c.expected_stdout = std::move(expected_stdout);
  c.absent_files = std::move(absent_files);
  return c;
}

TEST(GifviewTest, CommandLineAndFiles) {
  const testkit::Case cases[] = {
      MakeCase("no parameters", {}, {}, "vga", "", {"out.png"}),
      MakeCase("only switches", {{"PIC.GIF", Stripes()}}, {"/d", "-x"}, "vga", "", {"out.png"}),
      MakeCase("missing file", {}, {"NOPE"}, "vga", "Specified file not found\r\n", {"out.png"}),
      MakeCase("a directory is no file", {{"DIR.GIF/x", ""}}, {"dir"}, "vga", "Specified file not found\r\n",
               {"out.png"}),
      MakeCase("rejected signature: no picture", {{"BAD.GIF", "GIF89A" + Stripes().substr(6)}}, {"bad"}, "vga",
               "", {"out.png"}),
      MakeCase("unusable display", {{"PIC.GIF", Stripes()}}, {"pic"}, "mcga",
               "** Unsupported video system detected **\r\n", {"out.png"}),
      MakeCase("two names: the second is shown; found without regard to case",
               {{"pic.gif", Stripes()}}, {"NOPE", "PIC"}, "vga", "", {}),
  };
  for (const testkit::Case& c : cases) testkit::RunCase(GIFVIEW_BIN, c);
}

TEST(GifviewTest, UnknownAdapterNamesTheAcceptedOnes) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "PIC.GIF", Stripes());
  testkit::RunOptions options;
  options.working_directory = dir.path();
  options.environment = Environment("vga9000", "out.png");
  testkit::RunResult result = testkit::Run(GIFVIEW_BIN, {"PIC"}, options);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.stdout_bytes, "");
  EXPECT_NE(result.stderr_bytes.find("vga9000"), std::string::npos) << result.stderr_bytes;
  EXPECT_NE(result.stderr_bytes.find("hercules"), std::string::npos) << result.stderr_bytes;
  EXPECT_EQ(std::count(result.stderr_bytes.begin(), result.stderr_bytes.end(), '\n'), 1);
  EXPECT_FALSE(testkit::ReadFile(dir / "out.png"));
}

// The picture on a VGA in mode 13h: each colour shifted to 6 bits and widened.
TEST(GifviewTest, PictureToPngAndKeysThatEndTheWait) {
  for (std::string keys : {"", "\r", "abc\r", "\x1b[<0;3;4M", "\x1b[<2;3;4M", "xyz"}) {
    testkit::TempDir dir;
    testkit::WriteFile(dir / "PIC.GIF", Stripes());
    testkit::RunOptions options;
    options.working_directory = dir.path();
    options.stdin_bytes = "1234" + keys;  // one key read and dropped per row
    options.environment = Environment("vga", "out.png");
    testkit::RunResult result = testkit::Run(GIFVIEW_BIN, {"PIC"}, options);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stdout_bytes, "");
    testing::RgbPicture png = testing::ReadPng(dir / "out.png");
    ASSERT_TRUE(png.ok) << testkit::Printable(keys);
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 200);
    const std::uint8_t grey[4] = {0x00, 0x55, 0xAA, 0xFF};  // 0, 85, 170, 255 >> 2, widened
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; x += 7) {
        std::uint8_t expected = x < 8 && y < 4 ? grey[y] : 0;
        ASSERT_EQ(png.At(x, y)[0], expected) << x << "," << y;
      }
    }
  }
}

TEST(GifviewTest, EscWhileDrawingLeavesWhatWasDrawn) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "PIC.GIF", Stripes());
  // Keys in a file, so that they wait on standard input before the first row.
  testkit::WriteFile(dir / "keys", "ab\x1b");  // read after rows 0 and 1; Esc after row 2
  testkit::RunOptions options;
  options.working_directory = dir.path();
  options.environment = Environment("vga", "out.png");
  testkit::RunResult result =
      testkit::Run("/bin/sh", {"-c", std::string("exec '") + GIFVIEW_BIN + "' PIC < keys"}, options);
  EXPECT_EQ(result.exit_code, 0);
  testing::RgbPicture png = testing::ReadPng(dir / "out.png");
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.At(0, 1)[0], 0x55);  // row 1 drawn when Esc was read
  EXPECT_EQ(png.At(0, 2)[0], 0x00);  // row 2 never drawn
}

}  // namespace
}  // namespace gifview
