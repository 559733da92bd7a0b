#pragma once

// Puts the terminal back as it was on every way out of a full-screen
// program: the guard's end, exit(), and SIGINT, SIGTERM, SIGHUP and SIGQUIT
// (after which the signal ends the process as it would have). On SIGTSTP
// (Ctrl-Z) it puts the terminal back the same way and stops; when the
// process is continued it takes the terminal again (the modes in force at
// the stop, then the resume bytes) and asks its owner to redraw.
//
// What goes back is the owner's cleanup string, then the terminal modes
// saved when the guard started. Signal handlers can only do
// async-signal-safe work, so the cleanup and resume strings are copied into
// fixed buffers when they are set. There is one guard per process; a signal
// the process was started to ignore (nohup) stays ignored.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace screen {

struct GuardOptions {
  int input_fd = -1;   // the terminal whose modes are saved and put back
  int output_fd = -1;  // where the cleanup and resume bytes are written
  // Puts `input_fd` into raw mode at once: no echo, no line editing, no
  // signals from keys, no flow control, no output processing.
  bool raw = false;
  // Handles SIGTSTP. Off for an owner that handles it itself.
  bool handle_stop = true;
};

class TerminalGuard {
 public:
  // Longest cleanup or resume string; longer ones are cut.
  static constexpr std::size_t kSequenceCapacity = 512;

  // Saves the modes of `options.input_fd` (when it is a terminal) and
  // installs the handlers. Returns nullptr when another guard is active.
  static std::unique_ptr<TerminalGuard> Engage(const GuardOptions& options);
  // Restore(), then the previous signal actions come back.
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  // The bytes that undo what the owner has set on the terminal (alternate
  // screen, mouse reporting, hidden cursor, key modes). Empty at first.
  void SetCleanup(std::string_view bytes);
  // The bytes that take the terminal again after a stop, written after the
  // modes of the stop moment are back. Empty at first.
  void SetResume(std::string_view bytes);
  // What ServiceContinue runs after a stop; it redraws the owner's screen.
  void SetRedraw(std::function<void()> redraw) { redraw_ = std::move(redraw); }

  // Called from the owner's loop (a blocking read ends with EINTR when the
  // process is continued): after a stop and continue since the last call,
  // runs the redraw and returns true.
  bool ServiceContinue();

  // Writes the cleanup and restores the saved modes, once; the guard stays
  // installed but inactive.
  void Restore();

  // The keys a raw terminal passes on as bytes where a cooked one sends a
  // signal: its interrupt character (Ctrl-C) and its suspend character
  // (Ctrl-Z), as in the modes saved at the start; -1 for one the terminal
  // has switched off, and without saved modes.
  int InterruptCharacter() const;
  int SuspendCharacter() const;
  // Does what the suspend key does in a cooked terminal: SIGTSTP to the
  // process group. With the handler in place the terminal is put back, the
  // process stops, and once it is continued ServiceContinue redraws.
  void SuspendAsTheKeyWould();

 private:
  TerminalGuard() = default;
  std::function<void()> redraw_;
};

}  // namespace screen
