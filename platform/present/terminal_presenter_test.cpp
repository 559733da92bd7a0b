#include "platform/present/terminal_presenter.h"

#include <gtest/gtest.h>

#include <optional>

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
    TerminalPresenter presenter(machine, -1, -1, TerminalGraphics::kHalfBlocks);
    pc::MonitorPicture picture = BlockPicture(c.width, c.height);
    std::string bytes = presenter.Render(picture, c.size);
    EXPECT_EQ(bytes.find('\n'), std::string::npos) << "rows must not be joined by line feeds";
    CellFit fit = FitPicture(c.size, CellSizeOf(c.size), 4, 3, TerminalGraphics::kHalfBlocks);
    testkit::CapturedPixels captured = testkit::DecodeHalfBlocks(bytes, c.size.columns, c.size.rows);
    testkit::PictureMatch match = testkit::ComparePicture(captured, fit, picture, 24);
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

// Empty when `colour` is one of the depth's own, else why not.
std::string Xterm256Escape(const std::string& colour) {
  if (colour.rfind("38;5;", 0) != 0 && colour.rfind("48;5;", 0) != 0) return "not a 256-colour escape";
  int n = std::stoi(colour.substr(5));
  return n >= 16 && n <= 255 ? "" : "one of the 16 colours the user sets";
}
std::string StandardEscape(const std::string& colour, bool bright) {
  int n = colour.find(';') == std::string::npos ? std::stoi(colour) : 0;
  bool ok = (n >= 30 && n <= 37) || (n >= 40 && n <= 47) ||
            (bright && ((n >= 90 && n <= 97) || (n >= 100 && n <= 107)));
  return ok ? "" : "not a standard colour";
}
std::string SixteenColourEscape(const std::string& colour) { return StandardEscape(colour, true); }
std::string TrueColourEscape(const std::string& colour) {
  return colour.rfind("38;2;", 0) == 0 || colour.rfind("48;2;", 0) == 0 ? "" : "not a 24-bit escape";
}
std::string EightColourEscape(const std::string& colour) { return StandardEscape(colour, false); }

// Each colour depth sends only its own escapes, and a picture in colours the
// depth has comes out in exactly those colours.
TEST(TerminalPresenter, ColourDepthsSendTheirOwnEscapes) {
  struct DepthCase {
    ColourDepth depth;
    const char* name;
    std::vector<std::array<std::uint8_t, 3>> colours;  // the picture's, all shown exactly at this depth
    std::string (*allowed)(const std::string& colour);  // empty when allowed, else why not
  };
  const DepthCase cases[] = {
      {ColourDepth::k256, "256", {{0, 95, 135}, {215, 255, 0}, {255, 0, 175}, {8, 8, 8}, {238, 238, 238}, {0, 0, 0}},
       &Xterm256Escape},
      {ColourDepth::k16, "16", {{0, 0, 170}, {255, 255, 85}, {85, 85, 85}, {170, 85, 0}, {255, 255, 255}, {0, 0, 0}},
       &SixteenColourEscape},
      {ColourDepth::k8, "8", {{0, 0, 170}, {0, 170, 0}, {170, 0, 170}, {170, 85, 0}, {170, 170, 170}, {0, 0, 0}},
       &EightColourEscape},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.name);
    pc::MonitorPicture picture = testkit::PaintedPicture(320, 200, [&](int x, int y, std::uint8_t* p) {
      const auto& colour = c.colours[static_cast<std::size_t>((y * 2 / 200) * 3 + x * 3 / 320)];
      std::copy(colour.begin(), colour.end(), p);
    });
    FakeMachine machine;
    TerminalPresenter presenter(machine, -1, -1, TerminalForm{TerminalGraphics::kHalfBlocks, c.depth});
    TerminalSize size{80, 25, 0, 0};
    std::string bytes = presenter.Render(picture, size);
    std::vector<std::string> colours = testkit::SgrColours(bytes);
    EXPECT_FALSE(colours.empty());
    for (const std::string& colour : colours) EXPECT_EQ(c.allowed(colour), "") << colour;
    CellFit fit = FitPicture(size, CellSizeOf(size), 4, 3, TerminalGraphics::kHalfBlocks);
    testkit::PictureMatch match = testkit::ComparePicture(testkit::DecodeHalfBlocks(bytes, 80, 25), fit, picture, 0);
    EXPECT_GT(match.close, match.compared * 95 / 100);
  }
}

// Symbols cut a cell at its quarters and at its eighths: bands whose edges
// fall at five eighths of a cell's height and lines three eighths of a cell
// wide come out exactly, at every colour depth, each in its own escapes.
TEST(TerminalPresenter, SymbolsShowEdgesWithinACell) {
  struct DepthCase {
    ColourDepth depth;
    std::array<std::array<std::uint8_t, 3>, 3> colours;  // shown exactly at this depth
    std::string (*allowed)(const std::string& colour);
  };
  const DepthCase cases[] = {
      {ColourDepth::kTrueColour, {{{10, 20, 30}, {250, 200, 100}, {90, 160, 40}}},
       &TrueColourEscape},
      {ColourDepth::k256, {{{0, 95, 135}, {215, 255, 0}, {238, 238, 238}}}, &Xterm256Escape},
      {ColourDepth::k16, {{{0, 0, 170}, {255, 255, 85}, {85, 255, 85}}}, &SixteenColourEscape},
      {ColourDepth::k8, {{{0, 0, 170}, {170, 85, 0}, {170, 170, 170}}}, &EightColourEscape},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.depth));
    // 8 x 8 pixels a cell of 64 x 24: bands in the upper half, lines in the lower.
    pc::MonitorPicture picture = testkit::PaintedPicture(512, 192, [&](int x, int y, std::uint8_t* p) {
      std::size_t colour = 0;
      if (y < 96 && y % 24 < 5) colour = 1;
      if (y >= 96 && x % 40 < 3) colour = 2;
      std::copy(c.colours[colour].begin(), c.colours[colour].end(), p);
    });
    FakeMachine machine;
    TerminalPresenter presenter(machine, -1, -1, TerminalForm{TerminalGraphics::kSymbols, c.depth});
    TerminalSize size{80, 24, 0, 0};
    std::string bytes = presenter.Render(picture, size);
    for (const std::string& colour : testkit::SgrColours(bytes)) EXPECT_EQ(c.allowed(colour), "") << colour;
    CellFit fit = FitPicture(size, CellSizeOf(size), 4, 3, TerminalGraphics::kSymbols);
    ASSERT_EQ(fit.columns, 64);
    ASSERT_EQ(fit.rows, 24);
    testkit::PictureMatch match = testkit::ComparePicture(testkit::DecodeSymbols(bytes, 80, 24), fit, picture, 0);
    EXPECT_EQ(match.close, match.compared);
  }
}

// A later picture is sent only where the picture under a cell changed: the
// same picture again sends no cell, a changed corner only its cells, and the
// terminal then shows the new picture.
TEST(TerminalPresenter, ALaterPictureSendsOnlyTheCellsThatChanged) {
  const std::array<std::uint8_t, 3> colours[] = {{0, 0, 170}, {255, 255, 85}, {170, 85, 0}, {0, 170, 0}};
  auto paint = [&](bool corner) {
    return testkit::PaintedPicture(320, 200, [&, corner](int x, int y, std::uint8_t* p) {
      const auto& colour = corner && x < 40 && y < 40 ? colours[3] : colours[static_cast<std::size_t>(x * 3 / 320)];
      std::copy(colour.begin(), colour.end(), p);
    });
  };
  FakeMachine machine;
  TerminalPresenter presenter(machine, -1, -1, TerminalForm{TerminalGraphics::kHalfBlocks, ColourDepth::k16});
  TerminalSize size{80, 25, 0, 0};
  CellFit fit = FitPicture(size, CellSizeOf(size), 4, 3, TerminalGraphics::kHalfBlocks);
  std::string first = presenter.Render(paint(false), size);
  EXPECT_EQ(presenter.Render(paint(false), size), "\x1b[?25l\x1b[0m");
  std::string later = presenter.Render(paint(true), size);
  // The corner covers 40 of 200 lines: 5 of 25 rows, and one it shares.
  std::size_t rows_sent = 0;
  for (std::size_t at = later.find("H"); at != std::string::npos; at = later.find("H", at + 1)) ++rows_sent;
  EXPECT_GE(rows_sent, 5u);
  EXPECT_LE(rows_sent, 6u);
  testkit::PictureMatch match =
      testkit::ComparePicture(testkit::DecodeHalfBlocks(first + later, 80, 25), fit, paint(true), 0);
  EXPECT_GT(match.close, match.compared * 95 / 100);
}

// No PC mode shows more than 256 colours; a picture of more (a test's, a
// future mode's) is still shown, in 256 colours of its own.
TEST(TerminalPresenter, APictureOfMoreColoursIsShownInFewer) {
  pc::MonitorPicture picture = testkit::PaintedPicture(320, 200, [](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x * 255 / 319);
    p[1] = static_cast<std::uint8_t>(y * 255 / 199);
    p[2] = static_cast<std::uint8_t>((x + y) & 0xFF);
  });
  FakeMachine machine;
  TerminalPresenter presenter(machine, -1, -1, TerminalGraphics::kHalfBlocks);
  TerminalSize size{80, 25, 0, 0};
  std::string bytes = presenter.Render(picture, size);
  CellFit fit = FitPicture(size, CellSizeOf(size), 4, 3, TerminalGraphics::kHalfBlocks);
  testkit::PictureMatch match = testkit::ComparePicture(testkit::DecodeHalfBlocks(bytes, 80, 25), fit, picture, 40);
  EXPECT_GT(match.close, match.compared * 90 / 100);
  EXPECT_LT(match.mean_error, 24.0);
}

TEST(TerminalPresenter, PixelFormsStartAtTheFittedCell) {
  FakeMachine machine;
  pc::MonitorPicture picture = BlockPicture(320, 200);
  TerminalPresenter sixel(machine, -1, -1, TerminalGraphics::kSixel);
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
  TerminalPresenter kitty(machine, -1, -1, TerminalGraphics::kKitty);
  for (auto [width, height] : {std::pair{320, 200}, std::pair{1024, 768}}) {
    SCOPED_TRACE(width);
    pc::MonitorPicture picture = BlockPicture(width, height);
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

TEST(ParseTerminalSetting, FormAndColoursInEitherOrder) {
  struct {
    const char* value;
    bool ok;
    std::optional<TerminalGraphics> graphics;
    std::optional<ColourDepth> depth;
  } cases[] = {
      {"sixel", true, TerminalGraphics::kSixel, std::nullopt},
      {"256", true, std::nullopt, ColourDepth::k256},
      {"Symbols,16", true, TerminalGraphics::kSymbols, ColourDepth::k16},
      {"8 blocks", true, TerminalGraphics::kHalfBlocks, ColourDepth::k8},
      {"TrueColor,kitty", true, TerminalGraphics::kKitty, ColourDepth::kTrueColour},
      {"24bit", true, std::nullopt, ColourDepth::kTrueColour},
      {"", false, std::nullopt, std::nullopt},
      {"sixel,kitty", false, std::nullopt, std::nullopt},
      {"256,16", false, std::nullopt, std::nullopt},
      {"symbols,", false, std::nullopt, std::nullopt},
      {"88", false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::optional<TerminalGraphics> graphics;
    std::optional<ColourDepth> depth;
    ASSERT_EQ(ParseTerminalSetting(c.value, &graphics, &depth), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(graphics, c.graphics);
    EXPECT_EQ(depth, c.depth);
  }
}

// The user's setting, then COLORTERM, the terminal's answer, the terminfo
// entry; 8 colours when nothing is known.
TEST(ChooseColourDepth, StrongestEvidenceFirst) {
  auto with = [](auto change) {
    ColourEvidence evidence;
    change(evidence);
    return ChooseColourDepth(evidence);
  };
  EXPECT_EQ(with([](ColourEvidence&) {}), ColourDepth::k8);
  EXPECT_EQ(with([](ColourEvidence& e) { e.terminfo_colours = 8; }), ColourDepth::k8);
  EXPECT_EQ(with([](ColourEvidence& e) { e.terminfo_colours = 16; }), ColourDepth::k16);
  EXPECT_EQ(with([](ColourEvidence& e) { e.terminfo_colours = 88; }), ColourDepth::k16);
  EXPECT_EQ(with([](ColourEvidence& e) { e.terminfo_colours = 256; }), ColourDepth::k256);
  EXPECT_EQ(with([](ColourEvidence& e) { e.terminfo_colours = 256; e.terminfo_direct = true; }),
            ColourDepth::kTrueColour);
  EXPECT_EQ(with([](ColourEvidence& e) { e.terminfo_colours = 256; e.answered_colours = 16777216; }),
            ColourDepth::kTrueColour);
  EXPECT_EQ(with([](ColourEvidence& e) { e.terminfo_direct = true; e.answered_colours = 256; }), ColourDepth::k256);
  EXPECT_EQ(with([](ColourEvidence& e) { e.colorterm = "24bit"; e.answered_colours = 256; }),
            ColourDepth::kTrueColour);
  EXPECT_EQ(with([](ColourEvidence& e) { e.colorterm = "TrueColor"; }), ColourDepth::kTrueColour);
  EXPECT_EQ(with([](ColourEvidence& e) { e.colorterm = "yes"; e.terminfo_colours = 256; }), ColourDepth::k256);
  EXPECT_EQ(with([](ColourEvidence& e) {
              e.colorterm = "truecolor";
              e.override_given = true;
              e.override_depth = ColourDepth::k16;
            }),
            ColourDepth::k16);
}

TerminalCell Cell(char32_t symbol, TerminalColour foreground, TerminalColour background) {
  return TerminalCell{symbol, foreground, background};
}

// Colours are set only where they change, each cell in the form (a symbol
// or its inverse, a space or a full block) that needs the fewest escapes
// over the whole frame, and a later frame sends only the cells that changed.
TEST(CellPrinter, SendsOnlyWhatChanges) {
  CellFrame frame;
  frame.fit = CellFit{4, 2, 3, 1};
  frame.depth = ColourDepth::k256;
  frame.cells = {
      Cell(U'\u2584', 21, 16), Cell(U'\u2584', 21, 16), Cell(U'\u2580', 16, 21), Cell(U' ', 99, 16),
      Cell(U'\u2588', 21, 50), Cell(U'\u2588', 21, 50), Cell(U'\u2584', 21, 16), Cell(U'\u2584', 21, 16),
  };
  CellPrinter printer;
  // One escape for the frame: the first row drawn inverted, so that the
  // second row's blocks of colour 21 are spaces on it.
  EXPECT_EQ(printer.Print(frame),
            "\x1b[2;4H\x1b[38;5;16;48;5;21m\u2580\u2580\u2580\u2588"
            "\x1b[3;4H  \u2580\u2580");
  EXPECT_EQ(printer.Print(frame), "");
  frame.cells[2] = Cell(U'\u2584', 16, 21);  // the same picture, now a lower half: is resent
  frame.cells[7] = Cell(U' ', 0, 50);
  // Each frame starts with the colours unknown (the presenter resets them after each).
  EXPECT_EQ(printer.Print(frame), "\x1b[2;6H\x1b[38;5;16;48;5;21m\u2584\x1b[3;7H\x1b[48;5;50m ");
  printer.Forget();
  EXPECT_EQ(printer.Print(frame).substr(0, 8), "\x1b[2;4H\x1b[");
}

// Where the terminal repeats a character (terminfo's rep), a run of one
// symbol in one colour goes out once and then as REP; a run never crosses a
// row's end, and a short one is cheaper spelled out.
TEST(CellPrinter, RunsGoOutAsRepeats) {
  CellFrame frame;
  frame.fit = CellFit{10, 2, 0, 0};
  frame.depth = ColourDepth::k16;
  frame.repeat = true;
  for (int i = 0; i < 10; ++i) frame.cells.push_back(Cell(U'\u2584', 1, 4));
  for (int i = 0; i < 10; ++i) frame.cells.push_back(Cell(i < 2 ? U'\u2584' : U' ', 1, 4));
  CellPrinter printer;
  EXPECT_EQ(printer.Print(frame), "\x1b[1;1H\x1b[31;44m\u2584\x1b[9b\x1b[2;1H\u2584\u2584 \x1b[7b");
  frame.repeat = false;
  printer.Forget();
  EXPECT_EQ(printer.Print(frame), "\x1b[1;1H\x1b[31;44m"
                                  "\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584\u2584"
                                  "\x1b[2;1H\u2584\u2584        ");
}

// Each half block and quadrant's inverse covers exactly the rest of the cell
// (the quarters, as upper left 1, upper right 2, lower left 4, lower right 8).
TEST(InverseSymbol, CoversTheRestOfTheCell) {
  const std::pair<char32_t, int> quarters[] = {
      {U'\u2580', 3}, {U'\u2584', 12}, {U'\u258C', 5},  {U'\u2590', 10}, {U'\u2596', 4},
      {U'\u2597', 8}, {U'\u2598', 1},  {U'\u2599', 13}, {U'\u259A', 9},  {U'\u259B', 7},
      {U'\u259C', 11}, {U'\u259D', 2}, {U'\u259E', 6},  {U'\u259F', 14},
  };
  auto covered = [&](char32_t symbol) {
    for (const auto& [s, mask] : quarters) {
      if (s == symbol) return mask;
    }
    return -1;
  };
  for (const auto& [symbol, mask] : quarters) {
    SCOPED_TRACE(static_cast<unsigned>(symbol));
    EXPECT_EQ(covered(InverseSymbol(symbol)), 15 - mask);
  }
  EXPECT_EQ(InverseSymbol(U'\u2587'), U'\u2594');  // lower seven eighths, upper eighth
  EXPECT_EQ(InverseSymbol(U'\u2589'), U'\u2595');  // left seven eighths, right eighth
  EXPECT_EQ(InverseSymbol(U'\u2582'), 0u);          // a lower quarter has none
}

}  // namespace
}  // namespace present
