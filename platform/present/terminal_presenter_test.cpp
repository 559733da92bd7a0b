#include "platform/present/terminal_presenter.h"

#include <gtest/gtest.h>

#include "platform/present/capture_decoder.h"
#include "testkit/fake_machine.h"

namespace present {
namespace {

using testkit::FakeMachine;
using testkit::TestPicture;

// Four by three flat blocks of clearly different colours.
pc::MonitorPicture BlockPicture(int width, int height) {
  pc::MonitorPicture picture;
  picture.width = width;
  picture.height = height;
  picture.graphics = true;
  picture.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int block = (y * 3 / height) * 4 + x * 4 / width;
      std::uint8_t* p = &picture.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>((block * 97) & 0xFF);
      p[1] = static_cast<std::uint8_t>((block * 53 + 40) & 0xFF);
      p[2] = static_cast<std::uint8_t>(255 - block * 20);
    }
  }
  return picture;
}

char* kNoEnvironment[] = {nullptr};

// Every mode's shape (square and non-square pixels, odd widths) comes out 4:3
// and matches the picture, each row placed with its own cursor position.
TEST(TerminalPresenter, HalfBlocksShowThePictureFitted) {
  struct { int width, height; TerminalSize size; } cases[] = {
      {320, 200, {80, 25, 0, 0}}, {720, 348, {80, 25, 0, 0}}, {640, 480, {100, 30, 0, 0}},
      {1024, 768, {60, 40, 0, 0}}, {321, 199, {80, 24, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    FakeMachine machine;
    TerminalPresenter presenter(machine, -1, -1, TerminalGraphics::kHalfBlocks, kNoEnvironment);
    pc::MonitorPicture picture = BlockPicture(c.width, c.height);
    std::string bytes = presenter.Render(picture, c.size);
    EXPECT_EQ(bytes.find('\n'), std::string::npos) << "rows must not be joined by line feeds";
    CellFit fit = FitPicture(c.size, CellSizeOf(c.size), 4, 3, TerminalGraphics::kHalfBlocks);
    CapturedPixels captured = DecodeHalfBlocks(bytes, c.size.columns, c.size.rows);
    PictureMatch match = ComparePicture(captured, fit, picture, 24);
    EXPECT_GT(match.close, match.compared * 85 / 100);
    EXPECT_LT(match.mean_error, 12.0);
    // Nothing outside the fitted area.
    for (int y = 0; y < captured.height; ++y) {
      for (int x = 0; x < captured.width; ++x) {
        bool inside = x >= fit.left && x < fit.left + fit.columns && y >= fit.top * 2 && y < (fit.top + fit.rows) * 2;
        if (!inside) {
          ASSERT_FALSE(captured.known(x, y)) << x << "," << y;
        }
      }
    }
  }
}

TEST(TerminalPresenter, PixelFormsStartAtTheFittedCell) {
  FakeMachine machine;
  pc::MonitorPicture picture = BlockPicture(320, 200);
  TerminalPresenter sixel(machine, -1, -1, TerminalGraphics::kSixel, kNoEnvironment);
  std::string bytes = sixel.Render(picture, {80, 25, 0, 0});
  // 64 x 24 cells centred in 80 x 24: column 9, row 1.
  EXPECT_EQ(bytes.substr(0, 14), "\x1b[?25l\x1b[1;9H\x1bP");
  TerminalPresenter kitty(machine, -1, -1, TerminalGraphics::kKitty, kNoEnvironment);
  bytes = kitty.Render(picture, {80, 25, 0, 0});
  EXPECT_EQ(bytes.substr(0, 27), "\x1b[?25l\x1b_Ga=d,d=A\x1b\\\x1b[1;9H\x1b_G");
}

TEST(ChooseTerminalGraphics, Evidence) {
  GraphicsEvidence e;
  EXPECT_EQ(ChooseTerminalGraphics(e), TerminalGraphics::kSymbols);
  e.environment_sixel = true;
  EXPECT_EQ(ChooseTerminalGraphics(e), TerminalGraphics::kSixel);
  e.answered_kitty = true;
  EXPECT_EQ(ChooseTerminalGraphics(e), TerminalGraphics::kKitty);
  e.inside_multiplexer = true;
  EXPECT_EQ(ChooseTerminalGraphics(e), TerminalGraphics::kSymbols);
  e.override_value = "sixel";
  EXPECT_EQ(ChooseTerminalGraphics(e), TerminalGraphics::kSixel);
  char term_tmux[] = "TERM=tmux-256color";
  char term_kitty[] = "TERM=xterm-kitty";
  char term_foot[] = "TERM=foot";
  char* tmux_env[] = {term_tmux, nullptr};
  char* kitty_env[] = {term_kitty, nullptr};
  char* foot_env[] = {term_foot, nullptr};
  EXPECT_TRUE(EnvironmentEvidence(tmux_env).inside_multiplexer);
  EXPECT_TRUE(EnvironmentEvidence(kitty_env).environment_kitty);
  EXPECT_FALSE(EnvironmentEvidence(kitty_env).inside_multiplexer);
  EXPECT_TRUE(EnvironmentEvidence(foot_env).environment_sixel);
}

}  // namespace
}  // namespace present
