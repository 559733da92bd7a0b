#pragma once

// A terminal for tests, as a person has one: a tmux server of its own with
// one pane. The pane's shell paints a known screen, waits for Go(), runs one
// command line and records its process id, its exit status, everything it
// wrote and each bell (with the screen as it stood when the bell rang).

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace testkit {

struct TmuxOptions {
  int width = 80;
  int height = 25;
  std::string term = "tmux-256color";  // TERM inside the pane
  std::string working_directory;       // where the command runs; empty: the pane's files' directory
  // Shell commands run before the command, to paint the screen it must
  // leave as it found it. The default paints colours and puts the cursor
  // at column 30, row 12 (tmux counts "29,11").
  std::string paint =
      "printf '\\033[1;33mThe painted screen\\033[0m\\r\\n'\n"
      "printf 'second line: \\033[7m reversed \\033[0m and plain\\r\\n'\n"
      "printf '\\033[20;5H\\033[44mblue near the bottom\\033[0m'\n"
      "printf '\\033[12;30H'\n";
  // Text the painted screen shows once tmux has it all.
  std::string painted_mark = "blue near the bottom";
};

class TmuxPane {
 public:
  // `command` is a shell command line, run by /bin/sh with the pane as its
  // terminal.
  TmuxPane(const std::string& command, const TmuxOptions& options = {});
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // tmux itself, on this pane's server.
  RunResult Tmux(const std::vector<std::string>& arguments);

  // Lets the command start.
  void Go();
  // Waits for the command to end; false when it did not within `seconds`.
  bool WaitDone(int seconds = 30);
  // The exit status as the shell saw it (128 + n after signal n), -1 before the end.
  int Status();
  // The command's process id (it is the shell's exec of the command).
  pid_t Pid();

  // The pane's text, with colours and attributes when `escapes`.
  std::string Capture(bool escapes = true);
  // "x,y,visible,alternate" of the cursor, as "29,11,1,0\n".
  std::string Cursor();
  // Keys as tmux names them ("Enter", "Escape", "x", "M-x"), or raw bytes.
  void Keys(const std::vector<std::string>& keys);
  void Bytes(const std::string& bytes);

  // Everything the command wrote to the terminal so far.
  std::string Output();
  int Bells();
  // Waits for the first bell; false when none rang within `seconds`.
  bool WaitForBell(int seconds = 30);
  // The screen (with escapes) captured when the last bell rang.
  std::string ScreenAtBell();

  // Polls until `done` holds, up to `seconds`; false when it never did.
  static bool WaitFor(const std::function<bool()>& done, int seconds = 10);

  // The screen and cursor once the painting is complete.
  std::string painted_screen;
  std::string painted_cursor;

 private:
  std::string File(const std::string& name) const { return files_ / name; }

  std::string socket_;
  TempDir files_;
};

// True when `program` is on the PATH.
bool HaveProgram(const std::string& program);

}  // namespace testkit
