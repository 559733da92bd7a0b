/*
 * Checks the presenter's output by decoding it back into pixels or PNG data and comparing that
 * with the painted source picture. The tests call Render directly with descriptors of -1, so no
 * terminal is needed and nothing is written. The last test adds evidence step by step to check
 * which graphics form wins, then checks what is read from sample environments.
 */
#include "platform/present/terminal_presenter.h"

#include <gtest/gtest.h>

#include "platform/present/png_file.h"
#include "testkit/capture_decoder.h"
#include "testkit/fake_machine.h"
#include "testkit/png_reader.h"

namespace present {
namespace {

using testkit::FakeMachine;
using testkit::TestPicture;

// Four by three flat blocks of clearly different colours.
pc::MonitorPicture BlockPicture(int width, int height) {
  // Blocks are numbered 0 to 11 by rows. In a 320 x 200 picture the point (80, 67) lies in block 1
  // * 4 + 1 = 5 and gets the colour 229, 49, 155.
  return testkit::PaintedPicture(width, height, [width, height](int x, int y, std::uint8_t* p) {
    int block = (y * 3 / height) * 4 + x * 4 / width;
    p[0] = static_cast<std::uint8_t>((block * 97) & 0xFF);
    p[1] = static_cast<std::uint8_t>((block * 53 + 40) & 0xFF);
    p[2] = static_cast<std::uint8_t>(255 - block * 20);
  });
}

// Holds only the end marker, so the results do not depend on the terminal in which the tests run.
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
    // The expected area is computed separately from the presenter, with the same fitting function.
    CellFit fit = FitPicture(c.size, CellSizeOf(c.size), 4, 3, TerminalGraphics::kHalfBlocks);
    testkit::CapturedPixels captured = testkit::DecodeHalfBlocks(bytes, c.size.columns, c.size.rows);
    testkit::PictureMatch match = testkit::ComparePicture(captured, fit, picture, 24);
    // Scaling down to a few cells blends colours where blocks meet, so a share of close pixels is
    // asked for instead of equality: of 3300 compared, more than 2805.
    EXPECT_GT(match.close, match.compared * 85 / 100);
    EXPECT_LT(match.mean_error, 12.0);
    // Nothing outside the fitted area.
    for (int y = 0; y < captured.height; ++y) {
      for (int x = 0; x < captured.width; ++x) {
        // Each cell holds two captured pixels, one above the other, so row limits are doubled
        // while columns are not. A fit of 66 x 25 at column 7 covers x from 7 to 72 and y from 0
        // to 49.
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
  // The 14 bytes compared are six to hide the cursor, six to place it and the two that open a
  // sixel sequence.
  std::string bytes = sixel.Render(picture, {80, 25, 0, 0});
  // 64 x 24 cells centred in 80 x 24: column 9, row 1.
  EXPECT_EQ(bytes.substr(0, 14), "\x1b[?25l\x1b[1;9H\x1bP");
}

// Gathers six bits per digit and gives out a byte once eight are there. Padding is skipped and
// leftover bits are dropped: "TQ==" yields 12 bits, which make "M" and leave four. Old bits
// shifted out of the top of `bits` do no harm, since only the lowest ones are read.
std::string Base64Decode(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+' ? 62 : c == '/' ? 63 : -1;
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// Kitty frames carry the mode's own pixels as a palette PNG in chunks, for
// the terminal to scale into the fitted cells (64 x 24 of 80 x 25 at 4:3).
TEST(TerminalPresenter, KittyFrameIsThePictureAtItsOwnSize) {
  FakeMachine machine;
  TerminalPresenter kitty(machine, -1, -1, TerminalGraphics::kKitty, kNoEnvironment);
  // One presenter draws both sizes, and the second frame must begin with the same delete command
  // as the first.
  for (auto [width, height] : {std::pair{320, 200}, std::pair{1024, 768}}) {
    SCOPED_TRACE(width);
    pc::MonitorPicture picture = BlockPicture(width, height);
    // 800 x 500 pixels over 80 x 25 cells make cells of 10 x 20, so both pictures must ask for 64
    // columns and 24 rows whatever their own size.
    std::string bytes = kitty.Render(picture, {80, 25, 800, 500});
    const std::string start = "\x1b[?25l\x1b_Ga=d,d=A,q=2\x1b\\\x1b[1;9H";
    ASSERT_EQ(bytes.substr(0, start.size()), start);
    std::string_view rest = std::string_view(bytes).substr(start.size());
    std::string payload;
    bool first = true;
    while (!rest.empty()) {
      ASSERT_EQ(rest.substr(0, 3), "\x1b_G");
      std::size_t semicolon = rest.find(';');
      std::size_t end = rest.find("\x1b\\");
      ASSERT_NE(end, std::string_view::npos);
      std::string_view keys = rest.substr(3, semicolon - 3);
      std::string_view chunk = rest.substr(semicolon + 1, end - semicolon - 1);
      EXPECT_LE(chunk.size(), 4096u);
      // The chunk is removed before the expected keys are built, because an empty rest is what
      // tells that m=0 is due.
      rest.remove_prefix(end + 2);
      std::string expected_keys = std::string(first ? "a=T,f=100,q=2,C=1,c=64,r=24," : "") + (rest.empty() ? "m=0" : "m=1");
      ASSERT_EQ(keys, expected_keys);
      payload += chunk;
      first = false;
    }
    std::optional<testkit::PngImage> png = testkit::ReadPngBytes(Base64Decode(payload));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->width, width);
    EXPECT_EQ(png->height, height);
    EXPECT_TRUE(png->palette);
    // The picture has only twelve colours, so a palette can hold them exactly and the pixels must
    // be equal.
    EXPECT_TRUE(png->rgb == picture.rgb);
  }
}

// The evidence piles up in one object, so each new item must overrule those set before it, ending
// with the user's setting, which wins even inside a multiplexer.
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
  // Writable arrays, because an environment is passed as char** and string literals are constant.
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
