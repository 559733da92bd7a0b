#include "platform/present/terminal_fit.h"

#include <gtest/gtest.h>

#include <utility>

namespace present {
namespace {

struct FitCase {
  const char* name;
  TerminalSize size;
  TerminalGraphics graphics;
  CellFit expected;
};

TEST(FitPicture, FourToThreeOnEveryTerminal) {
  const FitCase cases[] = {
      // 80 x 25 cells of 1:2 (no pixel size known: 10 x 20): 66 x 25 keeps 4:3.
      {"80x25 symbols", {80, 25, 0, 0}, TerminalGraphics::kSymbols, {66, 25, 7, 0}},
      {"80x25 blocks", {80, 25, 0, 0}, TerminalGraphics::kHalfBlocks, {66, 25, 7, 0}},
      // Pixel forms leave the last row free.
      {"80x25 sixel", {80, 25, 0, 0}, TerminalGraphics::kSixel, {64, 24, 8, 0}},
      // A wide terminal: height decides, centred across.
      {"200x50", {200, 50, 0, 0}, TerminalGraphics::kSymbols, {133, 50, 33, 0}},
      // A tall one: width decides, centred down.
      {"40x60", {40, 60, 0, 0}, TerminalGraphics::kSymbols, {40, 15, 0, 22}},
      // Square 8 x 16 cells from the pixel size (640 x 400 for 80 x 25).
      {"80x25 at 8x16", {80, 25, 640, 400}, TerminalGraphics::kKitty, {64, 24, 8, 0}},
      // Cells of 9 x 18 pixels.
      {"120x40 at 9x18", {120, 40, 1080, 720}, TerminalGraphics::kSymbols, {106, 40, 7, 0}},
      {"1x1", {1, 1, 0, 0}, TerminalGraphics::kSixel, {1, 1, 0, 0}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    CellFit fit = FitPicture(c.size, CellSizeOf(c.size), 4, 3, c.graphics);
    EXPECT_EQ(fit.columns, c.expected.columns);
    EXPECT_EQ(fit.rows, c.expected.rows);
    EXPECT_EQ(fit.left, c.expected.left);
    EXPECT_EQ(fit.top, c.expected.top);
    // The shape on the glass is 4:3 within a cell's rounding.
    CellSize cell = CellSizeOf(c.size);
    double shape = double(fit.columns * cell.width) / double(fit.rows * cell.height);
    if (fit.columns > 10) {
      EXPECT_NEAR(shape, 4.0 / 3.0, 0.04);
    }
  }
}

TEST(CellSizeOf, FromPixelsElseTenByTwenty) {
  EXPECT_EQ(CellSizeOf({80, 24, 0, 0}).width, 10);
  EXPECT_EQ(CellSizeOf({80, 24, 0, 0}).height, 20);
  EXPECT_EQ(CellSizeOf({80, 24, 720, 432}).width, 9);
  EXPECT_EQ(CellSizeOf({80, 24, 720, 432}).height, 18);
}

TEST(ParseDeviceAttributes, SixelFromFeatureFour) {
  struct { const char* bytes; bool whole; bool sixel; } cases[] = {
      {"\x1b[?62;4;22c", true, true},
      {"\x1b[?64;1;2;6;9;15;18;21;22c", true, false},
      {"\x1b[?4c", true, false},  // class 4 is no feature
      {"junk\x1b_Gi=31;OK\x1b\\\x1b[?65;4c", true, true},
      {"\x1b[?62;4", false, false},
      {"\x1b[62;4c", false, false},
  };
  for (const auto& c : cases) {
    bool sixel = false;
    EXPECT_EQ(ParseDeviceAttributes(c.bytes, &sixel), c.whole) << c.bytes + 1;
    if (c.whole) {
      EXPECT_EQ(sixel, c.sixel) << c.bytes + 1;
    }
  }
  EXPECT_TRUE(HasKittyReply("\x1b_Gi=31;OK\x1b\\\x1b[?62c"));
  EXPECT_FALSE(HasKittyReply("\x1b_Gi=31;ENOTSUPPORTED\x1b\\"));
}

// The names in any letter case; nothing else.
TEST(ParseTerminalGraphics, Names) {
  const std::pair<const char*, TerminalGraphics> accepted[] = {
      {"blocks", TerminalGraphics::kHalfBlocks}, {"kitty", TerminalGraphics::kKitty},
      {"sixel", TerminalGraphics::kSixel},       {"symbols", TerminalGraphics::kSymbols},
      {"KITTY", TerminalGraphics::kKitty},       {"Sixel", TerminalGraphics::kSixel},
      {"SyMbOlS", TerminalGraphics::kSymbols},   {"BLOCKS", TerminalGraphics::kHalfBlocks},
  };
  for (const auto& [name, expected] : accepted) {
    SCOPED_TRACE(name);
    TerminalGraphics graphics = TerminalGraphics::kSymbols;
    ASSERT_TRUE(ParseTerminalGraphics(name, &graphics));
    EXPECT_EQ(graphics, expected);
  }
  TerminalGraphics graphics;
  for (const char* name : {"iterm", "", "sixels", "kitty ", "blöcks"}) {
    EXPECT_FALSE(ParseTerminalGraphics(name, &graphics)) << name;
  }
}

}  // namespace
}  // namespace present
