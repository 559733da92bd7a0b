// gifview in a terminal, as a person uses it: tmux (80 x 25, UTF-8) paints a
// known screen, gifview shows a picture, keys and clicks go in through tmux,
// and afterwards the screen, the cursor position and its visibility must be
// exactly as painted.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <set>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/present/terminal_fit.h"
#include "testkit/capture_decoder.h"
#include "testkit/tmux_pane.h"
#include "viewer/session_tests/session_support.h"

namespace gifview::sessions {
namespace {

constexpr const char* kPaintedCursor = "29,11,1,0\n";

class TerminalSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::HaveProgram("tmux")) GTEST_SKIP() << "tmux is not installed";
    picture_ = CopySamplePicture(dir_);
  }
  std::string Command(const std::string& arguments, const std::string& graphics = "blocks,truecolor") {
    return "env GIFVIEW_ADAPTER=vga GIFVIEW_OUTPUT=terminal GIFVIEW_TERMINAL=" + graphics + " " + GifviewPath() +
           " " + arguments;
  }
  testkit::TmuxOptions Options() {
    testkit::TmuxOptions options;
    options.working_directory = dir_.path();
    return options;
  }
  void ExpectRestored(testkit::TmuxPane& pane, int status = 0) {
    EXPECT_EQ(pane.Status(), status);
    EXPECT_EQ(pane.Capture(), pane.painted_screen);
    EXPECT_EQ(pane.Cursor(), pane.painted_cursor);
    EXPECT_EQ(pane.painted_cursor, kPaintedCursor);
  }
  // How close the pane's half blocks are to `expected` fitted into `size`.
  testkit::PictureMatch Match(const std::string& screen, const pc::MonitorPicture& expected,
                              present::TerminalSize size) {
    present::CellFit fit =
        present::FitPicture(size, present::CellSize{}, 4, 3, present::TerminalGraphics::kHalfBlocks);
    return testkit::ComparePicture(testkit::DecodeHalfBlocks(screen, size.columns, size.rows), fit, expected, 48);
  }
  // The last whole sixel image in `output` (the complete picture), decoded
  // by sixel2png; its bytes in `sixels`.
  pc::MonitorPicture DecodeLastSixels(const std::string& output, std::string* sixels) {
    std::size_t end = output.rfind("\x1b\\");
    std::size_t start = end == std::string::npos ? end : output.rfind("\x1bP", end);
    if (start == std::string::npos) return {};
    *sixels = output.substr(start, end + 2 - start);
    testkit::WriteFile(dir_ / "picture.six", *sixels);
    Sh("sixel2png -i " + (dir_ / "picture.six") + " -o " + (dir_ / "sixel.png"));
    return testkit::ReadPngPicture(dir_ / "sixel.png");
  }
  bool ShowsPicture(const std::string& screen, const pc::MonitorPicture& expected, present::TerminalSize size) {
    testkit::PictureMatch match = Match(screen, expected, size);
    return match.compared > 0 && match.mean_error < 16 && match.close > match.compared * 80 / 100;
  }

  testkit::TempDir dir_;
  std::string picture_;
};

// The bell says the picture is complete: the screen as tmux had it when the
// bell rang already shows all of it, fitted at 4:3, with no text cursor.
TEST_F(TerminalSession, ThePictureIsWholeWhenTheBellRings) {
  pc::MonitorPicture expected = MonitorPictureOf(dir_, picture_, "vga");
  ASSERT_EQ(expected.width, 320);
  testkit::TmuxPane pane(Command(picture_), Options());
  pane.Go();
  ASSERT_TRUE(pane.WaitForBell());
  ASSERT_TRUE(testkit::TmuxPane::WaitFor([&] { return !pane.ScreenAtBell().empty(); }));
  testkit::PictureMatch match = Match(pane.ScreenAtBell(), expected, {80, 25, 0, 0});
  EXPECT_LT(match.mean_error, 16) << "the picture was not on screen when the bell rang";
  EXPECT_GT(match.close, match.compared * 80 / 100);
  std::string cursor = pane.Cursor();
  EXPECT_EQ(cursor.substr(cursor.size() - 4), "0,1\n") << "cursor hidden over the picture, on the alternate screen";
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitDone());
  ExpectRestored(pane);
}

// A terminal resized while the picture is shown gets it fitted anew.
TEST_F(TerminalSession, ResizedTerminalRefitsThePicture) {
  pc::MonitorPicture expected = MonitorPictureOf(dir_, picture_, "vga");
  testkit::TmuxPane pane(Command(picture_), Options());
  pane.Go();
  ASSERT_TRUE(pane.WaitForBell());
  pane.Tmux({"resize-window", "-x", "120", "-y", "30"});
  EXPECT_TRUE(testkit::TmuxPane::WaitFor([&] { return ShowsPicture(pane.Capture(), expected, {120, 30, 0, 0}); }))
      << "the picture was not fitted to the new size";
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitDone());
  EXPECT_EQ(pane.Status(), 0);
}

struct EndingCase {
  const char* name;
  std::vector<std::string> keys;  // tmux key names, or empty for bytes
  std::string bytes;
};

// Each of these ends the wait; the screen comes back exactly.
TEST_F(TerminalSession, KeysAndClicksThatEndTheWait) {
  const EndingCase cases[] = {
      {"Enter", {"Enter"}, ""},
      {"Esc alone", {"Escape"}, ""},
      {"Ctrl-C, as Esc", {"C-c"}, ""},
      {"left click", {}, "\x1b[<0;10;5M\x1b[<0;10;5m"},
      {"right click", {}, "\x1b[<2;10;5M\x1b[<2;10;5m"},
      // Middle press and release, then a press of both: left held, right pressed.
      {"both buttons", {}, "\x1b[<1;1;1M\x1b[<1;1;1m\x1b[<0;1;1M\x1b[<2;1;1M"},
  };
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TmuxPane pane(Command(picture_, "symbols"), Options());
    pane.Go();
    ASSERT_TRUE(pane.WaitForBell());
    if (c.keys.empty()) {
      pane.Bytes(c.bytes);
    } else {
      pane.Keys(c.keys);
    }
    ASSERT_TRUE(pane.WaitDone());
    ExpectRestored(pane);
  }
}

// Other keys, the middle button, the wheel and a late query reply are read
// and dropped; the picture stays until Enter.
TEST_F(TerminalSession, OtherInputDoesNotEndTheWait) {
  testkit::TmuxPane pane(Command(picture_), Options());
  pane.Go();
  ASSERT_TRUE(pane.WaitForBell());
  pane.Keys({"x", "a", "Space", "F1", "Up", "BSpace"});
  pane.Bytes("\x1b[<1;4;4M\x1b[<1;4;4m");         // middle
  pane.Bytes("\x1b[<64;4;4M");                     // wheel
  pane.Bytes("\x1b[?62;4c\x1b_Gi=31;OK\x1b\\");   // DA1, kitty replies
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(pane.Status(), -1) << "the wait ended on input that must not end it";
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitDone());
  ExpectRestored(pane);
}

// Esc typed while the rows are drawn (here: typed ahead, so that the first
// row's poll reads it) aborts: no beep, the screen as it was.
TEST_F(TerminalSession, EscWhileDrawingAborts) {
  testkit::TmuxPane pane(Command(picture_), Options());
  pane.Bytes("\x1b\x1b");
  pane.Go();
  ASSERT_TRUE(pane.WaitDone());
  EXPECT_EQ(pane.Bells(), 0) << "an abort by Esc does not beep";
  ExpectRestored(pane);
}

// The DOS message shows on the picture screen; once the screen is back, one
// line on standard error says why, and stays.
TEST_F(TerminalSession, MissingFileShowsTheMessageThenTheScreenAndALineThatStays) {
  testkit::TmuxPane pane(Command("NOSUCH"), Options());
  pane.Go();
  ASSERT_TRUE(pane.WaitDone());
  EXPECT_EQ(pane.Status(), 1);
  std::string output = pane.Output();
  std::size_t alternate = output.find("\x1b[?1049h");
  std::size_t message = output.find("Specified file not found\r\n");
  std::size_t back = output.find("\x1b[?1049l");
  ASSERT_NE(message, std::string::npos) << testkit::Printable(output);
  EXPECT_LT(alternate, message);
  EXPECT_LT(message, back);
  EXPECT_EQ(output.substr(back + 8), "gifview: NOSUCH.GIF: no such file\r\n");
  // The painted screen, with the line where the cursor stood.
  std::string painted = pane.painted_screen;
  std::string screen = pane.Capture(false);
  EXPECT_NE(screen.find("The painted screen"), std::string::npos);
  EXPECT_NE(screen.find("blue near the bottom"), std::string::npos);
  std::size_t line = screen.find("gifview: NOSUCH.GIF: no such file");
  ASSERT_NE(line, std::string::npos) << screen;
  EXPECT_EQ(std::count(screen.begin(), screen.begin() + static_cast<std::ptrdiff_t>(line), '\n'), 11)
      << "the line is on the cursor's row";
}

// A name's control bytes (from a folder's listing, say) reach the terminal
// as escapes: the line cannot retitle or clear it.
TEST_F(TerminalSession, TheLineShowsControlBytesAsStandIns) {
  testkit::TmuxPane pane(Command("$(printf 'A\\033]2;x\\007B')"), Options());
  pane.Go();
  ASSERT_TRUE(pane.WaitDone());
  std::string output = pane.Output();
  EXPECT_EQ(output.substr(output.rfind("\x1b[?1049l") + 8), "gifview: A\\x1B]2;x\\x07B.GIF: no such file\r\n");
}

// The terminal is asked what pictures it draws only when there is one to
// draw: not without parameters, with only switches, or for a missing file.
TEST_F(TerminalSession, TheTerminalIsAskedOnlyForAPicture) {
  struct {
    const char* arguments;
    bool asked;
  } cases[] = {{"", false}, {"/x -d", false}, {"NOSUCH /x", false}, {"PICTURE /x", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Outside tmux's own TERM and TMUX, the environment tells nothing of
    // pictures, so a picture makes gifview ask.
    testkit::TmuxPane pane("env -u TMUX TERM=xterm-256color GIFVIEW_ADAPTER=vga GIFVIEW_OUTPUT=terminal " +
                               GifviewPath() + " " + c.arguments + " 2>/dev/null",  // the missing file's line
                           Options());
    pane.Go();
    if (c.asked) {
      ASSERT_TRUE(pane.WaitForBell());
      pane.Keys({"Enter"});
    }
    ASSERT_TRUE(pane.WaitDone());
    std::string output = pane.Output();
    EXPECT_EQ(output.find("\x1b[c") != std::string::npos, c.asked) << testkit::Printable(output);
    EXPECT_EQ(output.find("\x1b_Gi=31") != std::string::npos, c.asked);
    EXPECT_EQ(pane.Capture(), pane.painted_screen);
  }
}

// The terminal is asked only what the setting and the environment leave
// open: the colours are no question for kitty graphics and sixels, nor with
// COLORTERM or a colour depth in the setting.
TEST_F(TerminalSession, TheTerminalIsAskedOnlyWhatIsNotKnown) {
  struct {
    const char* environment;
    bool asked;
  } cases[] = {
      {"-u COLORTERM GIFVIEW_TERMINAL=symbols", true},
      {"COLORTERM=truecolor GIFVIEW_TERMINAL=symbols", false},
      {"-u COLORTERM GIFVIEW_TERMINAL=blocks,256", false},
      {"-u COLORTERM GIFVIEW_TERMINAL=sixel", false},
      {"COLORTERM=truecolor GIFVIEW_TERMINAL=", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    testkit::TmuxPane pane("env -u TMUX " + std::string(c.environment) +
                               " TERM=xterm-256color GIFVIEW_ADAPTER=vga GIFVIEW_OUTPUT=terminal " + GifviewPath() +
                               " " + picture_,
                           Options());
    pane.Go();
    ASSERT_TRUE(pane.WaitForBell());
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitDone());
    std::string output = pane.Output();
    EXPECT_EQ(output.find("\x1b[c") != std::string::npos, c.asked) << testkit::Printable(output);
    EXPECT_EQ(output.find("\x1bP+q636f6c6f7273\x1b\\") != std::string::npos, c.asked);
    ExpectRestored(pane);
  }
}

TEST_F(TerminalSession, SignalsPutTheScreenBack) {
  // Each ends the program as the signal does, after the screen is put back.
  const std::pair<int, int> signals[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& [number, status] : signals) {
    SCOPED_TRACE(number);
    testkit::TmuxPane pane(Command(picture_), Options());
    pane.Go();
    ASSERT_TRUE(pane.WaitForBell());
    kill(pane.Pid(), number);
    ASSERT_TRUE(pane.WaitDone());
    ExpectRestored(pane, status);
  }
}

// Ctrl-C typed while the rows are drawn aborts as Esc does. (Typed ahead
// into a terminal that makes no signal of it, so that the first row's poll
// reads it.)
TEST_F(TerminalSession, CtrlCWhileDrawingAbortsAsEsc) {
  testkit::TmuxPane pane("sh -c 'stty -isig; touch ready; sleep 1; exec " + Command(picture_) + "'", Options());
  pane.Go();
  ASSERT_TRUE(testkit::TmuxPane::WaitFor([&] { return testkit::ReadFile(dir_ / "ready").has_value(); }));
  pane.Bytes("\x03");
  ASSERT_TRUE(pane.WaitDone());
  EXPECT_EQ(pane.Bells(), 0) << "an abort by Ctrl-C does not beep";
  ExpectRestored(pane);
}

// Stopped (SIGTSTP from the shell's job control, or Ctrl-Z typed into the
// raw terminal), gifview leaves the terminal as it found it; continued by
// the shell's fg, it takes raw keys, mouse reports and the picture screen
// again and redraws.
class TerminalStop : public TerminalSession, public ::testing::WithParamInterface<bool> {};

TEST_P(TerminalStop, StopAndContinue) {
  if (!testkit::HaveProgram("bash")) GTEST_SKIP() << "bash is not installed";
  const bool by_key = GetParam();
  pc::MonitorPicture expected = MonitorPictureOf(dir_, picture_, "vga");
  // A shell with job control runs gifview as its own job and gives it the
  // terminal again with fg once the test says so.
  // Job control takes the terminal through the shell's standard error: it
  // stays the terminal (a non-interactive shell prints no job notices).
  testkit::WriteFile(dir_ / "jobs.sh",
                     "set -m\n"
                     "sh -c 'echo $$ > viewer.pid; exec " + Command(picture_) + "'\n"
                     "status=$?\n"
                     "while [ $status -eq 148 ]; do\n"
                     "  touch stopped\n"
                     "  while [ ! -e continue ]; do sleep 0.02; done\n"
                     "  rm -f continue stopped\n"
                     "  fg >/dev/null 2>&1\n"
                     "  status=$?\n"
                     "done\n"
                     "exit $status\n");
  testkit::TmuxPane pane("bash jobs.sh", Options());
  pane.Go();
  ASSERT_TRUE(pane.WaitForBell());
  pid_t viewer = std::atoi(testkit::ReadFile(dir_ / "viewer.pid").value_or("0").c_str());
  ASSERT_GT(viewer, 0);
  if (by_key) {
    pane.Keys({"C-z"});
  } else {
    kill(-viewer, SIGTSTP);
  }
  ASSERT_TRUE(testkit::TmuxPane::WaitFor([&] { return testkit::ReadFile(dir_ / "stopped").has_value(); }));
  EXPECT_TRUE(testkit::TmuxPane::WaitFor([&] { return pane.Cursor() == pane.painted_cursor; }))
      << "stopped with the picture screen still up";
  EXPECT_EQ(pane.Capture(), pane.painted_screen);
  std::string before_continue = pane.Output();
  ASSERT_NE(before_continue.rfind('\x18'), std::string::npos);
  EXPECT_EQ(before_continue.substr(before_continue.rfind('\x18')),
            "\x18\x1b[0m\x1b[?1006l\x1b[?1000l\x1b[?25h\x1b[?1049l");

  testkit::WriteFile(dir_ / "continue", "");
  EXPECT_TRUE(testkit::TmuxPane::WaitFor([&] { return ShowsPicture(pane.Capture(), expected, {80, 25, 0, 0}); }))
      << "the picture was not drawn again";
  std::string cursor = pane.Cursor();
  EXPECT_EQ(cursor.substr(cursor.size() - 4), "0,1\n");
  EXPECT_NE(pane.Output().find("\x1b[?1049h\x1b[?1000h\x1b[?1006h", before_continue.size()), std::string::npos)
      << "mouse reporting not taken again";
  // Raw again: a lone Esc ends the wait (in cooked mode it would wait for a line end).
  pane.Keys({"Escape"});
  ASSERT_TRUE(pane.WaitDone());
  ExpectRestored(pane);
}

INSTANTIATE_TEST_SUITE_P(BySignalAndByKey, TerminalStop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "CtrlZ" : "Sigtstp"; });

// Sixels, as a terminal that draws them would get them: taken from the
// pane's output and decoded by sixel2png.
TEST_F(TerminalSession, SixelOutputDecodesToThePicture) {
  if (!testkit::HaveProgram("sixel2png")) GTEST_SKIP() << "sixel2png (libsixel-bin) is not installed";
  pc::MonitorPicture expected = MonitorPictureOf(dir_, picture_, "vga");
  testkit::TmuxPane pane(Command(picture_, "sixel"), Options());
  pane.Go();
  ASSERT_TRUE(pane.WaitForBell());
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitDone());
  std::string sixels;
  pc::MonitorPicture decoded = DecodeLastSixels(pane.Output(), &sixels);
  // 64 x 24 cells whatever their pixel size: the display's 4:3.
  ASSERT_GT(decoded.height, 0);
  EXPECT_NEAR(double(decoded.width) / decoded.height, 4.0 / 3.0, 0.02);
  EXPECT_LT(MeanDifference(decoded, testkit::ScaleDown(expected, decoded.width, decoded.height)), 10);
  ExpectRestored(pane);
}

// What the colours sent are: "truecolor", "256", "16" or "8" (the widest
// kind seen), "none" when none was sent.
std::string KindOfColours(const std::vector<std::string>& colours) {
  int widest = 0;
  for (const std::string& c : colours) {
    if (c.rfind("38;2;", 0) == 0 || c.rfind("48;2;", 0) == 0) {
      widest = std::max(widest, 4);
    } else if (c.rfind("38;5;", 0) == 0 || c.rfind("48;5;", 0) == 0) {
      widest = std::max(widest, 3);
    } else if (int n = std::atoi(c.c_str()); (n >= 90 && n <= 97) || (n >= 100 && n <= 107)) {
      widest = std::max(widest, 2);
    } else if ((n >= 30 && n <= 37) || (n >= 40 && n <= 47)) {
      widest = std::max(widest, 1);
    } else {
      return "unexpected " + c;
    }
  }
  const char* names[] = {"none", "8", "16", "256", "truecolor"};
  return names[widest];
}

// The colour depth comes from the terminal: COLORTERM, else the terminfo
// entry (its RGB flag or colour count; 8 colours without any);
// GIFVIEW_TERMINAL overrides it. The 256-colour form
// sends no 24-bit colour and still shows the picture.
TEST_F(TerminalSession, TheColourDepthIsTheTerminals) {
  struct DepthCase {
    const char* environment;  // for env, before the program
    const char* kind;
  };
  const DepthCase cases[] = {
      {"-u COLORTERM TERM=tmux-256color GIFVIEW_TERMINAL=blocks", "256"},
      {"TERM=tmux-256color COLORTERM=truecolor GIFVIEW_TERMINAL=blocks", "truecolor"},
      {"-u COLORTERM TERM=telvo-16 GIFVIEW_TERMINAL=blocks", "16"},
      {"-u COLORTERM TERM=linux GIFVIEW_TERMINAL=blocks", "8"},
      {"TERM=tmux-256color COLORTERM=truecolor GIFVIEW_TERMINAL=8,blocks", "8"},
      {"-u COLORTERM TERM=telvo-rgb GIFVIEW_TERMINAL=symbols", "truecolor"},
      {"-u COLORTERM TERM=telvo-none GIFVIEW_TERMINAL=blocks", "8"},
  };
  // Terminal entries of our own: 16 colours, 24-bit colour (RGB), none.
  if (!testkit::HaveProgram("tic")) GTEST_SKIP() << "tic (ncurses-bin) is not installed";
  testkit::WriteFile(dir_ / "entries.ti",
                     "telvo-16|16 colours,\n\tcolors#16, pairs#256, use=xterm,\n"
                     "telvo-rgb|24-bit colour,\n\tRGB, colors#0x1000000, pairs#0x10000, use=xterm-256color,\n"
                     "telvo-none|no colours,\n\tuse=xterm-mono,\n");
  Sh("tic -x -o " + (dir_ / "terminfo") + " " + (dir_ / "entries.ti"));
  pc::MonitorPicture expected = MonitorPictureOf(dir_, picture_, "vga");
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.environment);
    // An empty entry of TERMINFO_DIRS stands for the system's entries.
    testkit::TmuxPane pane("env " + std::string(c.environment) + " TERMINFO_DIRS=" + (dir_ / "terminfo") +
                               ": GIFVIEW_ADAPTER=vga GIFVIEW_OUTPUT=terminal " +
                               GifviewPath() + " " + picture_,
                           Options());
    pane.Go();
    ASSERT_TRUE(pane.WaitForBell());
    if (std::string(c.kind) == "256") {
      testkit::PictureMatch match = Match(pane.ScreenAtBell(), expected, {80, 25, 0, 0});
      EXPECT_LT(match.mean_error, 24);  // the cube's steps are up to 95 apart
      EXPECT_GT(match.close, match.compared * 80 / 100);
    }
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitDone());
    std::string output = pane.Output();
    std::size_t shown = output.find("\x1b[?1049h");
    ASSERT_NE(shown, std::string::npos);
    EXPECT_EQ(KindOfColours(testkit::SgrColours(output.substr(shown, output.find("\x1b[?1049l") - shown))), c.kind);
    ExpectRestored(pane);
  }
}

// A two-colour picture goes out as sixels of exactly its two colours (in the
// monitor's tint), each pixel of the picture whole.
TEST_F(TerminalSession, SixelsOfATwoColourPictureHaveItsTwoColours) {
  if (!testkit::HaveProgram("sixel2png")) GTEST_SKIP() << "sixel2png (libsixel-bin) is not installed";
  struct TintCase {
    const char* monitor;
    std::set<std::string> registers;  // the sixel colour definitions, "#N;2;R;G;B" in percent
  };
  const TintCase cases[] = {{"white", {"2;0;0;0", "2;100;100;100"}}, {"amber", {"2;0;0;0", "2;100;69;0"}}};
  for (const TintCase& c : cases) {
    SCOPED_TRACE(c.monitor);
    testkit::TmuxPane pane("env GIFVIEW_ADAPTER=hercules GIFVIEW_MONITOR=" + std::string(c.monitor) +
                               " GIFVIEW_OUTPUT=terminal GIFVIEW_TERMINAL=sixel " + GifviewPath() + " " + picture_,
                           Options());
    pane.Go();
    ASSERT_TRUE(pane.WaitForBell());
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitDone());
    std::string sixels;
    pc::MonitorPicture decoded = DecodeLastSixels(pane.Output(), &sixels);
    std::set<std::string> registers;
    for (std::size_t at = sixels.find('#'); at != std::string::npos; at = sixels.find('#', at + 1)) {
      std::size_t number_end = sixels.find_first_not_of("0123456789", at + 1);
      if (sixels[number_end] != ';') continue;  // a colour chosen, not defined
      std::size_t definition_end = sixels.find_first_not_of("0123456789;", number_end);
      registers.insert(sixels.substr(number_end + 1, definition_end - number_end - 1));
    }
    EXPECT_EQ(registers, c.registers);
    std::set<std::array<std::uint8_t, 3>> colours;
    for (std::size_t i = 0; i + 2 < decoded.rgb.size(); i += 3) {
      colours.insert({decoded.rgb[i], decoded.rgb[i + 1], decoded.rgb[i + 2]});
    }
    EXPECT_EQ(colours.size(), 2u);
    ExpectRestored(pane);
  }
}

}  // namespace
}  // namespace gifview::sessions
