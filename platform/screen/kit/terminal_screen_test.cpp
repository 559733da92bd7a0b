#include "platform/screen/kit/terminal_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace screen {
namespace {

// A pseudo-terminal whose far end plays the terminal: it reads the two
// queries and answers with `reply`.
struct PlayedTerminal {
  explicit PlayedTerminal(std::string reply) {
    EXPECT_EQ(openpty(&far_end, &near_end, nullptr, nullptr, nullptr), 0);
    termios settings{};
    tcgetattr(near_end, &settings);
    // Without raw mode the line discipline would echo the reply and hold it back until a line end.
    cfmakeraw(&settings);
    tcsetattr(near_end, TCSANOW, &settings);
    player = std::thread([this, reply] {
      std::string heard;
      char bytes[256];
      // The device attributes query comes last, so finding it means the whole query was heard,
      // even if it came in pieces. Until it comes the thread stays in this loop, and a join waits
      // with it.
      while (heard.find("\x1b[c") == std::string::npos) {
        ssize_t got = read(far_end, bytes, sizeof bytes);
        if (got <= 0) return;
        heard.append(bytes, static_cast<std::size_t>(got));
      }
      queries = heard;
      if (!reply.empty()) {
        EXPECT_EQ(write(far_end, reply.data(), reply.size()), ssize_t(reply.size()));
      }
    });
  }
  // What the terminal was asked, once it has answered.
  std::string Queries() {
    if (player.joinable()) player.join();
    return queries;
  }
  ~PlayedTerminal() {
    // The thread uses far_end, so it must end before the descriptors close.
    if (player.joinable()) player.join();
    close(near_end);
    close(far_end);
  }
  int far_end = -1;
  int near_end = -1;
  std::thread player;
  std::string queries;
};

// The answers tell the picture form and the colour count (XTGETTCAP
// "colors", hex-coded); an answer that is not a whole count is none.
TEST(ProbeTerminal, AnswersTellThePictureFormAndTheColours) {
  struct { const char* name; std::string reply; bool kitty; bool sixel; int colours; } cases[] = {
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", true, false, -1},
      {"sixel", "\x1b[?63;1;2;4;6;9;15;22c", false, true, -1},
      {"neither", "\x1b[?1;2c", false, false, -1},
      {"kitty refuses, sixel", "\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62;4c", false, true, -1},
      {"256 colours", "\x1bP1+r636f6c6f7273=323536\x1b\\\x1b[?62;4c", false, true, 256},
      {"24-bit colour", "\x1bP1+r636f6c6f7273=3136373737323136\x1b\\\x1b[?1;2c", false, false, 16777216},
      {"unknown capability", "\x1bP0+r636f6c6f7273\x1b\\\x1b[?1;2c", false, false, -1},
      {"not a number", "\x1bP1+r636f6c6f7273=3278\x1b\\\x1b[?1;2c", false, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayedTerminal terminal(c.reply);
    ProbeAnswers answers = ProbeTerminal(terminal.near_end, terminal.near_end, 5000);
    EXPECT_EQ(answers.kitty, c.kitty);
    EXPECT_EQ(answers.sixel, c.sixel);
    EXPECT_EQ(answers.colours, c.colours);
    EXPECT_EQ(terminal.Queries(), "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1bP+q636f6c6f7273\x1b\\\x1b[c");
  }
}

// A terminal that does not answer costs the timeout and nothing else.
TEST(ProbeTerminal, SilenceIsNoPictureForm) {
  PlayedTerminal terminal("");
  ProbeAnswers answers = ProbeTerminal(terminal.near_end, terminal.near_end, 100);
  EXPECT_FALSE(answers.kitty);
  EXPECT_FALSE(answers.sixel);
}

// Saving, writing, clearing and restoring send exactly these bytes.
TEST(TerminalScreen, Sequences) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    TerminalScreen screen(fds[1], nullptr, true);
    screen.Restore();  // nothing saved: nothing to put back
    ASSERT_TRUE(screen.Save());
    screen.Clear();
    screen.WriteLine("Specified file not found");
    screen.Bell();
    screen.Restore();
  }
  // With the write end still open, the read loop below would wait for more instead of seeing the
  // end.
  close(fds[1]);
  std::string written;
  char bytes[512];
  for (ssize_t got; (got = read(fds[0], bytes, sizeof bytes)) > 0;) written.append(bytes, static_cast<std::size_t>(got));
  close(fds[0]);
  EXPECT_EQ(written,
            "\x1b[?1049h\x1b[?1000h\x1b[?1006h"
            "\x1b[0m\x1b[H\x1b[2J\x1b[?25h"
            "Specified file not found\r\n"
            "\a" +
                std::string(kSavedScreenCleanup));
}

}  // namespace
}  // namespace screen
