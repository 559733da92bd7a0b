/*
 * Checks the bytes Console really writes, and the exit code Finish gives, by running it in forked
 * children whose standard output is a pipe, a device or a pseudo-terminal. Console writes through
 * the process-wide stdout, so a child keeps its output apart from the test runner's own. The
 * parent drains the child's output, waits for it and compares. Shown returns a string and writes
 * nothing, so it is also called directly in the parent.
 */
#include "common/console.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testkit/testkit.h"

namespace {

// An exit_code of -1 means that the pipes could not be made or that the child did not exit
// normally.
struct Captured {
  std::string out;
  std::string err;
  int exit_code = -1;
};

// Reads until end of file, which a pipe reports once every write end is closed; the caller must
// therefore close its own copy first. Takes over `fd` and closes it.
std::string Drain(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

// Runs `body` in a child whose standard output goes to `out_path` (or to a
// pipe when empty); the child's exit code is what body returns.
Captured RunChild(const std::function<int()>& body, const std::string& out_path = {}) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  // Whatever stdout still buffers would be copied by fork, and the child would then write it into
  // the captured output.
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    int out = out_path.empty() ? out_pipe[1] : open(out_path.c_str(), O_WRONLY);
    dup2(out, STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int code = body();
    // _Exit runs no destructors of static objects and does not flush stdio, so `body` has to flush
    // its own output; the bodies here do so through Finish.
    std::_Exit(code);
  }
  // With these copies left open in the parent, Drain would wait forever for the end of the pipe.
  close(out_pipe[1]);
  close(err_pipe[1]);
  Captured captured;
  captured.out = Drain(out_pipe[0]);
  captured.err = Drain(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  captured.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return captured;
}

}  // namespace

TEST(ConsoleTest, FileTextShowsControlBytesOnATerminalOnly) {
  // An escape sequence that sets a terminal title, then BEL, 01h, DEL and a two-byte UTF-8
  // character. In the 8-bit terminal row C3h and A4h stay, both being above 9Fh, while the four
  // control bytes become `?`.
  const std::string hostile = "A\x1B]2;t\x07\x01\x7F\xC3\xA4";
  struct Row { Console::Options options; std::string shown; } rows[] = {
      {{false, true}, hostile},
      {{false, false}, hostile},
      {{true, false}, "A?]2;t???\xC3\xA4"},
      {{true, true}, "A\u2190]2;t\u2022\u263A\u2302\xC3\xA4"},
  };
  for (const Row& row : rows) {
    Captured run = RunChild([&] {
      Console console(row.options);
      console.FileText(hostile);
      console.Line();
      return console.Finish(0);
    });
    EXPECT_EQ(run.out, row.shown + "\r\n") << row.options.terminal << row.options.utf8;
    EXPECT_EQ(Console(row.options).Shown(hostile), row.shown);
  }
}

// Beyond the control bytes: C1 controls, bidirectional controls and bytes
// that are no UTF-8, each in the two kinds of locale; characters around them
// stay whole.
TEST(ConsoleTest, ShownCoversEveryCharacterThatSteers) {
  // `utf8` and `other` are what a terminal gets in the two kinds of locale. C2h 9Bh is the C1
  // control U+009B: in UTF-8 both bytes become PC glyphs (U+252C, U+00A2), otherwise C2h stays and
  // 9Bh becomes `?`. Some literals are split because a hex escape would swallow a following digit
  // or letter a-f.
  struct Row { std::string text, utf8, other; } rows[] = {
      {"M\xC3\xA4rz \xE2\x80\xB0 \xF0\x9F\x98\x80", "M\xC3\xA4rz \xE2\x80\xB0 \xF0\x9F\x98\x80",
       "M\xC3\xA4rz \xE2?\xB0 \xF0???"},
      {"CP437 \x84\x9B\xE9\xFF", "CP437 \u00E4\u00A2\u0398\u00A0", "CP437 ??\xE9\xFF"},
      {"C1 \xC2\x9B" "2J\xC2\x85", "C1 \u252C\u00A2" "2J\u252C\u00E0", "C1 \xC2?2J\xC2?"},
      {"\xC2\x7F\xC2\xA0", "\u252C\u2302\xC2\xA0", "\xC2?\xC2\xA0"},  // U+00A0 shows
      {"ab\xE2\x80\xAE" "cd", "ab\u0393\u00C7\u00AB" "cd", "ab\xE2?\xAE" "cd"},  // U+202E
      {"\xE2\x80\xAA\xE2\x80\xA9\xE2\x81\xA6\xE2\x81\xA9\xE2\x81\xAA",
       "\u0393\u00C7\u00AC\xE2\x80\xA9\u0393\u00FC\u00AA\u0393\u00FC\u2310\xE2\x81\xAA",
       "\xE2?\xAA\xE2?\xA9\xE2?\xA6\xE2?\xA9\xE2?\xAA"},  // U+202A, U+2029, U+2066, U+2069, U+206A
      {"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80", "\u2514\u00BB\u03C6\u00E1\u00C7\u2320\u00C9\u00C7\u00C7",
       "\xC0\xAF\xED\xA0?\xF4???"},  // overlong, surrogate, beyond U+10FFFF
      {"end \xE2\x80", "end \u0393\u00C7", "end \xE2?"},  // cut short
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Console(Console::Options{true, true}).Shown(row.text), row.utf8) << testkit::Printable(row.text);
    EXPECT_EQ(Console(Console::Options{true, false}).Shown(row.text), row.other) << testkit::Printable(row.text);
    // Without a terminal the text passes unchanged, even in a UTF-8 locale.
    EXPECT_EQ(Console(Console::Options{false, true}).Shown(row.text), row.text);
  }
}

TEST(ConsoleTest, ALineAfterProgressStartsOnItsOwnOnATerminal) {
  // The rows differ in one place, the CR LF before "Error". "\rDone" starts with CR and so gets
  // none, and the line end sent through Text has already ended "\rlib" before "Done." comes.
  struct Row { bool terminal; std::string out; } rows[] = {
      {false, "\rMsg 2Error\r\n\rMsg 3\r\n\rMsg 4\rDone\r\n\rlib\r\nDone.\r\n"},
      {true, "\rMsg 2\r\nError\r\n\rMsg 3\r\n\rMsg 4\rDone\r\n\rlib\r\nDone.\r\n"},
  };
  for (const Row& row : rows) {
    Captured run = RunChild([&] {
      Console console(Console::Options{row.terminal, true});
      console.Progress("\rMsg 2");
      console.Line("Error");  // on a line of its own
      console.Progress("\rMsg 3");
      console.Line();  // ends the progress line
      console.Progress("\rMsg 4");
      console.Line("\rDone");  // overwrites it on purpose
      console.Progress("\rlib");
      console.Text("\r\n");
      console.Line("Done.");
      return console.Finish(0);
    });
    EXPECT_EQ(run.out, row.out) << testkit::Printable(run.out);
  }
}

// Linux's /dev/full can be opened, but writes to it fail with ENOSPC. Finish must then turn exit
// code 0 into 1; since WritesFiles was not called, the message has no remark about files. With a
// working pipe, code 3 comes back unchanged and standard error stays empty.
TEST(ConsoleTest, FinishReportsAFailedStandardOutput) {
  Captured full = RunChild([] {
    Console console(Console::Options{});
    for (int i = 0; i < 3; ++i) console.Line("Report line");
    return console.Finish(0);
  }, "/dev/full");
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_EQ(full.err, std::string(program_invocation_short_name) +
                          ": cannot write standard output: No space left on device\n");
  Captured fine = RunChild([] {
    Console console(Console::Options{});
    console.Line("Syntax");
    return console.Finish(3);
  });
  EXPECT_EQ(fine.exit_code, 3);
  EXPECT_EQ(fine.out, "Syntax\r\n");
  EXPECT_EQ(fine.err, "");
}

// The console finds out by itself whether standard output is a terminal and
// whether the locale is UTF-8.
TEST(ConsoleTest, FindsTheTerminalAndTheLocale) {
  struct Row { const char* lang; std::string shown; } rows[] = {
      {"en_US.UTF-8", "A\u2190\r\n"},
      {"C", "A?\r\n"},
  };
  for (const Row& row : rows) {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      // Raw mode switches off the terminal's output processing, which would otherwise turn the LF
      // of each CR LF into another CR LF, giving "\r\r\n".
      struct termios raw;
      tcgetattr(STDOUT_FILENO, &raw);
      cfmakeraw(&raw);
      tcsetattr(STDOUT_FILENO, TCSANOW, &raw);
      // Both variables take precedence over LANG, so a value inherited from the caller's
      // environment would decide the row.
      unsetenv("LC_ALL");
      unsetenv("LC_CTYPE");
      setenv("LANG", row.lang, 1);
      Console console;
      console.FileText("A\x1B");
      console.Line();
      std::_Exit(console.Finish(0));
    }
    ASSERT_GT(pid, 0);
    std::string shown;
    char buffer[256];
    // Once the child's side is closed, Linux fails a read on the master with EIO rather than
    // reporting end of file; either result ends the loop.
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<std::size_t>(n));
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(shown, row.shown) << row.lang;
  }
  // A UTF-8 locale alone must not bring in the glyphs: standard output is a pipe here, so 1Bh
  // arrives as it is. The setenv happens in the child and leaves the parent's environment alone.
  Captured redirected = RunChild([] {
    setenv("LANG", "en_US.UTF-8", 1);
    Console console;
    console.FileText("A\x1B");
    return console.Finish(0);
  });
  EXPECT_EQ(redirected.out, "A\x1B");
}
