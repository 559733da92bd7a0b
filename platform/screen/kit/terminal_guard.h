#pragma once

// Puts the terminal back as it was on every way out: the guard's end, exit(),
// and SIGINT, SIGTERM, SIGHUP and SIGQUIT (after which the signal ends the
// process as it would have). What goes back is the saved termios settings,
// after the bytes of the current cleanup string.
//
// The signal handlers can only do async-signal-safe work, so the cleanup
// strings are fixed when the guard starts and the one in force is chosen by
// an index. There is one guard per process.

#include <memory>
#include <string>

namespace screen {

class TerminalGuard {
 public:
  // Saves `input_fd`'s settings (when it is a terminal) and, with `raw`, puts
  // it into raw mode: no echo, no line editing, no signals from keys, no
  // flow control, no output processing. `cleanups[0]` is in force at first.
  // Returns nullptr when another guard is active.
  static std::unique_ptr<TerminalGuard> Engage(int input_fd, bool raw, int output_fd,
                                               std::string cleanups[2]);
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  // Chooses which cleanup string is in force (0 or 1).
  void UseCleanup(int index);
  // Writes the cleanup in force and restores the settings, once.
  void Restore();

 private:
  TerminalGuard() = default;
};

}  // namespace screen
