// gifview in a terminal, as a person uses it: tmux (80 x 25, UTF-8) paints a
// known screen, gifview shows a picture, keys and clicks go in through tmux,
// and afterwards the screen, the cursor position and its visibility must be
// exactly as painted.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/present/capture_decoder.h"
#include "platform/present/terminal_fit.h"
#include "platform/screen/kit/session_support.h"

namespace screen::testing {
namespace {

constexpr const char* kCorpusPicture = "wuffs/harvesters.gif";

class TmuxSession {
 public:
  // Starts a pane that paints its screen, waits for Go(), runs `program`
  // (a shell command line) and signals when it has ended.
  TmuxSession(const testkit::TempDir& dir, const std::string& program) {
    static std::atomic<int> sessions{0};
    socket_ = "screen-kit-" + std::to_string(getpid()) + "-" + std::to_string(sessions++);
    // Files of this session only: a test may run several in one directory.
    files_ = dir / socket_;
    std::string tmux = "tmux -L " + socket_;
    std::string script =
        "stty -echo\n"  // keys sent ahead are not echoed over the painted screen
        "printf '\\033[1;33mThe painted screen\\033[0m\\r\\n'\n"
        "printf 'second line: \\033[7m reversed \\033[0m and plain\\r\\n'\n"
        "printf '\\033[20;5H\\033[44mblue near the bottom\\033[0m'\n"
        "printf '\\033[12;30H'\n" +
        tmux + " wait-for -S painted\n" + tmux + " wait-for go\n" +
        // The shell's own note of a child ended by a signal is no part of the screen.
        "exec 3>&2 4>&1 2>/dev/null 1>/dev/null\n"
        "sh -c 'exec 2>&3 1>&4; echo $$ > " + (files_ + ".pid") + "; cd " + dir.path() + "; exec " + program + "'\n" + "echo $? > " + (files_ + ".status") + "\n" + tmux + " wait-for -S done\n" +
        "exec sleep 1000\n";
    testkit::WriteFile(files_ + ".sh", script);
    Tmux("-f /dev/null new-session -d -x 80 -y 25 'sh " + (files_ + ".sh") + "' \\; set -g escape-time 10 \\; " +
         "set -g monitor-bell on \\; set -g bell-action any \\; set -g visual-bell off \\; " +
         "set-hook -g alert-bell 'run-shell \"echo bell >> " + (files_ + ".bells") + "\"' \\; " +
         "pipe-pane -o 'cat >> " + (files_ + ".output") + "'");
    Tmux("wait-for painted");
    // tmux may still be reading the last of the painting.
    for (int attempt = 0; attempt < 100; ++attempt) {
      painted_screen = Capture();
      painted_cursor = Cursor();
      if (painted_screen.find("blue near the bottom") != std::string::npos && painted_cursor == "29,11,1,0\n") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~TmuxSession() { Tmux("kill-server"); }

  std::string Tmux(const std::string& arguments, int timeout_seconds = 60) {
    return Sh("LANG=C.UTF-8 tmux -u -L " + socket_ + " " + arguments, timeout_seconds);
  }
  void Go() { Tmux("wait-for -S go"); }
  // Waits (up to a generous bound) for the beep that says the picture is complete.
  bool WaitForBell() {
    for (int i = 0; i < 600; ++i) {
      if (std::filesystem::exists(files_ + ".bells")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool Bells() const { return std::filesystem::exists(files_ + ".bells"); }
  // Waits for the program to end; false when it did not within 30 seconds.
  bool WaitDone() { return Sh("timeout 30 tmux -L " + socket_ + " wait-for done && echo ended", 40) == "ended\n"; }
  std::string Capture() { return Tmux("capture-pane -p -e"); }
  std::string Cursor() { return Tmux("display -p '#{cursor_x},#{cursor_y},#{cursor_flag},#{alternate_on}'"); }
  bool Running() { return Tmux("display -p '#{alternate_on}'") == "1\n"; }
  std::string Pid() { return testkit::ReadFile(files_ + ".pid").value_or(""); }
  std::string Output() { return testkit::ReadFile(files_ + ".output").value_or(""); }
  // The program's exit status as the shell saw it (128 + n for signal n).
  std::string Status() { return testkit::ReadFile(files_ + ".status").value_or(""); }

  std::string painted_screen;
  std::string painted_cursor;

 private:
  std::string socket_;
  std::string files_;
};

class TerminalSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GifviewPath().empty()) GTEST_SKIP() << "gifview is not built in this tree";
    if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
    picture_ = CopyCorpusPicture(dir_, kCorpusPicture);
    if (picture_.empty()) GTEST_SKIP() << "the GIF corpus (../shared/gif-corpus) is absent";
  }
  std::string Command(const std::string& file, const std::string& graphics = "blocks") {
    return "env GIFVIEW_ADAPTER=vga GIFVIEW_OUTPUT=terminal GIFVIEW_TERMINAL=" +
           graphics + " " + GifviewPath() + " " + file;
  }
  void ExpectRestored(TmuxSession& session, const std::string& status = "0\n") {
    EXPECT_EQ(session.Status(), status);
    EXPECT_EQ(session.Capture(), session.painted_screen);
    EXPECT_EQ(session.Cursor(), session.painted_cursor);
    EXPECT_EQ(session.painted_cursor, "29,11,1,0\n");
  }

  testkit::TempDir dir_;
  std::string picture_;
};

TEST_F(TerminalSession, PictureAppearsFittedAtFourToThree) {
  pc::MonitorPicture expected = MonitorPictureOf(dir_, picture_, "vga");
  ASSERT_EQ(expected.width, 640);
  TmuxSession session(dir_, Command(picture_));
  session.Go();
  ASSERT_TRUE(session.WaitForBell());
  // The picture is complete once the viewer waits; the final redraw comes
  // before any key is read, so capture after a key would race: capture now,
  // looking until the picture is whole.
  present::CellFit fit = present::FitPicture({80, 25, 0, 0}, present::CellSize{}, 4, 3,
                                             present::TerminalGraphics::kHalfBlocks);
  present::PictureMatch match;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string screen = session.Capture();
    match = present::ComparePicture(present::DecodeHalfBlocks(screen, 80, 25), fit, expected, 48);
    if (match.mean_error < 16) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_LT(match.mean_error, 16) << "the captured picture is not the monitor picture";
  EXPECT_GT(match.close, match.compared * 80 / 100);
  EXPECT_EQ(fit.columns, 66);
  EXPECT_EQ(fit.rows, 25);
  EXPECT_EQ(session.Cursor().substr(session.Cursor().size() - 4), "0,1\n") << "cursor hidden over the picture";
  session.Tmux("send-keys Enter");
  ASSERT_TRUE(session.WaitDone());
  ExpectRestored(session);
}

// A terminal resized while the picture is shown gets it fitted anew.
TEST_F(TerminalSession, ResizedTerminalRefitsThePicture) {
  pc::MonitorPicture expected = MonitorPictureOf(dir_, picture_, "vga");
  ASSERT_EQ(expected.width, 640);
  TmuxSession session(dir_, Command(picture_));
  session.Go();
  ASSERT_TRUE(session.WaitForBell());
  session.Tmux("resize-window -x 120 -y 30");
  present::CellFit fit = present::FitPicture({120, 30, 0, 0}, present::CellSize{}, 4, 3,
                                             present::TerminalGraphics::kHalfBlocks);
  ASSERT_EQ(fit.columns, 80);
  ASSERT_EQ(fit.left, 20);
  present::PictureMatch match;
  for (int attempt = 0; attempt < 100; ++attempt) {
    match = present::ComparePicture(present::DecodeHalfBlocks(session.Capture(), 120, 30), fit, expected, 48);
    if (match.mean_error < 16) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_LT(match.mean_error, 16) << "the picture was not fitted to the new size";
  session.Tmux("send-keys Enter");
  ASSERT_TRUE(session.WaitDone());
  EXPECT_EQ(session.Status(), "0\n");
}

struct EndingCase {
  const char* name;
  const char* send_keys;  // tmux send-keys arguments
};

// Each of these ends the wait; the screen comes back exactly.
TEST_F(TerminalSession, KeysAndClicksThatEndTheWait) {
  const EndingCase cases[] = {
      {"Enter", "Enter"},
      {"Esc alone", "Escape"},
      {"left click", "-H 1b 5b 3c 30 3b 31 30 3b 35 4d 1b 5b 3c 30 3b 31 30 3b 35 6d"},
      {"right click", "-H 1b 5b 3c 32 3b 31 30 3b 35 4d 1b 5b 3c 32 3b 31 30 3b 35 6d"},
      // Middle press and release, then a press of both: left held, right pressed.
      {"both buttons", "-H 1b 5b 3c 31 3b 31 3b 31 4d 1b 5b 3c 31 3b 31 3b 31 6d 1b 5b 3c 30 3b 31 3b 31 4d 1b 5b 3c 32 3b 31 3b 31 4d"},
  };
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.name);
    TmuxSession session(dir_, Command(picture_, "symbols"));
    session.Go();
    ASSERT_TRUE(session.WaitForBell());
    session.Tmux(std::string("send-keys ") + c.send_keys);
    ASSERT_TRUE(session.WaitDone());
    ExpectRestored(session);
  }
}

// Other keys, the middle button, the wheel and a late query reply are read
// and dropped; the picture stays until Enter.
TEST_F(TerminalSession, OtherInputDoesNotEndTheWait) {
  TmuxSession session(dir_, Command(picture_));
  session.Go();
  ASSERT_TRUE(session.WaitForBell());
  session.Tmux("send-keys x a Space F1 Up BSpace");
  session.Tmux("send-keys -H 1b 5b 3c 31 3b 34 3b 34 4d 1b 5b 3c 31 3b 34 3b 34 6d");   // middle
  session.Tmux("send-keys -H 1b 5b 3c 36 34 3b 34 3b 34 4d");                          // wheel
  session.Tmux("send-keys -H 1b 5b 3f 36 32 3b 34 63 1b 5f 47 69 3d 33 31 3b 4f 4b 1b 5c");  // DA1, kitty replies
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(session.Running()) << "the wait ended on a key that must not end it";
  session.Tmux("send-keys Enter");
  ASSERT_TRUE(session.WaitDone());
  ExpectRestored(session);
}

// Esc typed while the rows are drawn (here: typed ahead, so that the first
// row's poll reads it) aborts: no beep, the screen as it was.
TEST_F(TerminalSession, EscWhileDrawingAborts) {
  TmuxSession session(dir_, Command(picture_));
  session.Tmux("send-keys -H 1b 1b");
  session.Go();
  ASSERT_TRUE(session.WaitDone());
  EXPECT_FALSE(session.Bells()) << "an abort by Esc does not beep";
  ExpectRestored(session);
}

TEST_F(TerminalSession, MissingFileShowsTheMessageThenTheScreen) {
  TmuxSession session(dir_, Command("NOSUCH"));
  session.Go();
  ASSERT_TRUE(session.WaitDone());
  std::string output = session.Output();
  std::size_t alternate = output.find("\x1b[?1049h");
  std::size_t message = output.find("Specified file not found\r\n");
  std::size_t back = output.find("\x1b[?1049l");
  ASSERT_NE(message, std::string::npos) << testkit::Printable(output);
  EXPECT_LT(alternate, message);
  EXPECT_LT(message, back);
  ExpectRestored(session, "1\n");  // nothing shown: exit code 1
}

TEST_F(TerminalSession, SignalsPutTheScreenBack) {
  // Each ends the program as the signal does, after the screen is put back.
  const std::pair<const char*, const char*> signals[] = {{"INT", "130\n"}, {"TERM", "143\n"}, {"HUP", "129\n"}};
  for (const auto& [signal, status] : signals) {
    SCOPED_TRACE(signal);
    TmuxSession session(dir_, Command(picture_));
    session.Go();
    ASSERT_TRUE(session.WaitForBell());
    Sh(std::string("kill -") + signal + " " + session.Pid());
    ASSERT_TRUE(session.WaitDone());
    ExpectRestored(session, status);
  }
}

// Sixels, as a terminal that draws them would get them: taken from the
// pane's output and decoded by sixel2png.
TEST_F(TerminalSession, SixelOutputDecodesToThePicture) {
  if (!Have("sixel2png")) GTEST_SKIP() << "sixel2png (libsixel-bin) is not installed";
  pc::MonitorPicture expected = MonitorPictureOf(dir_, picture_, "vga");
  ASSERT_EQ(expected.width, 640);
  TmuxSession session(dir_, Command(picture_, "sixel"));
  session.Go();
  ASSERT_TRUE(session.WaitForBell());
  session.Tmux("send-keys Enter");
  ASSERT_TRUE(session.WaitDone());
  std::string output = session.Output();
  // The last whole sixel image is the complete picture.
  std::size_t end = output.rfind("\x1b\\");
  std::size_t start = output.rfind("\x1bP", end);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  testkit::WriteFile(dir_ / "picture.six", output.substr(start, end + 2 - start));
  Sh("sixel2png -i " + (dir_ / "picture.six") + " -o " + (dir_ / "sixel.png"));
  pc::MonitorPicture decoded = ReadPng(dir_ / "sixel.png");
  // 64 x 24 cells whatever their pixel size: the display's 4:3.
  ASSERT_GT(decoded.height, 0);
  EXPECT_NEAR(double(decoded.width) / decoded.height, 4.0 / 3.0, 0.02);
  EXPECT_LT(MeanDifference(decoded, ScaleDown(expected, decoded.width, decoded.height)), 10);
  ExpectRestored(session);
}

}  // namespace
}  // namespace screen::testing
