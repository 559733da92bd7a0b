#include "platform/screen/terminal_guard.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/dos/ending_signals.h"

namespace screen {

namespace {

using dos::kEndingSignals;

// A string a handler may write at any moment: two slots, the one in force
// named by `current`; a new value goes into the other slot, then flips it.
struct SignalSafeString {
  char bytes[2][TerminalGuard::kSequenceCapacity]{};
  std::size_t sizes[2]{};
  std::atomic<int> current{0};

  void Set(std::string_view text) {
    int next = 1 - current.load();
    std::size_t size = std::min(text.size(), TerminalGuard::kSequenceCapacity);
    std::memcpy(bytes[next], text.data(), size);
    sizes[next] = size;
    current.store(next);
  }
};

// The one guard's state, reachable from signal handlers and atexit.
struct GuardState {
  std::atomic<bool> installed{false};  // handlers in place, a guard object exists
  std::atomic<bool> active{false};     // the terminal is still to be put back
  std::atomic<bool> continued{false};  // stopped and continued since the last look
  int input_fd = -1;
  int output_fd = -1;
  bool have_modes = false;
  termios modes{};
  SignalSafeString cleanup;
  SignalSafeString resume;
  bool handle_stop = false;
  struct sigaction previous_stop{};
  bool atexit_registered = false;
};

GuardState& State() {
  static GuardState state;
  return state;
}

void WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t done = write(fd, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
}

void WriteString(int fd, const SignalSafeString& text) {
  int index = text.current.load();
  WriteAll(fd, text.bytes[index], text.sizes[index]);
}

// Async-signal-safe: the cleanup, then the saved modes (pending input, such
// as mouse reports, is dropped so that it does not reach the shell).
void PutTerminalBack(GuardState& state) {
  WriteString(state.output_fd, state.cleanup);
  if (state.have_modes) tcsetattr(state.input_fd, TCSAFLUSH, &state.modes);
}

void RestoreOnce() {
  GuardState& state = State();
  bool expected = true;
  if (state.active.compare_exchange_strong(expected, false)) PutTerminalBack(state);
}

// Registered with the program's ending signals: the signal ends the process
// once every registered part has put its things back.
void RestoreOnEndingSignal() {
  int saved_errno = errno;
  RestoreOnce();
  errno = saved_errno;
}

void InstallStopHandler();

void OnStop(int) {
  int saved_errno = errno;
  GuardState& state = State();
  bool was_active = state.active.load();
  termios at_stop{};
  bool have_at_stop = false;
  if (was_active) {
    have_at_stop = state.have_modes && tcgetattr(state.input_fd, &at_stop) == 0;
    PutTerminalBack(state);
  }
  // Stop as SIGTSTP would: default action, the signal pending, unblocked.
  struct sigaction stop_default {};
  stop_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_default.sa_mask);
  sigaction(SIGTSTP, &stop_default, nullptr);
  raise(SIGTSTP);
  sigset_t stop_only;
  sigset_t before;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop_only, &before);
  // Continued.
  sigprocmask(SIG_SETMASK, &before, nullptr);
  InstallStopHandler();
  if (was_active && state.active.load()) {
    if (have_at_stop) tcsetattr(state.input_fd, TCSANOW, &at_stop);
    WriteString(state.output_fd, state.resume);
    state.continued.store(true);
  }
  errno = saved_errno;
}

void InstallStopHandler() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
  // No SA_RESTART: a blocking read ends with EINTR, so that the owner's
  // loop sees the continue and redraws.
  action.sa_flags = 0;
  sigaction(SIGTSTP, &action, nullptr);
}

void OnExit() { RestoreOnce(); }

}  // namespace

std::unique_ptr<TerminalGuard> TerminalGuard::Engage(const GuardOptions& options) {
  GuardState& state = State();
  if (state.installed.load()) return nullptr;
  state.input_fd = options.input_fd;
  state.output_fd = options.output_fd;
  state.cleanup.Set("");
  state.resume.Set("");
  state.continued = false;
  state.have_modes = tcgetattr(options.input_fd, &state.modes) == 0;
  state.handle_stop = options.handle_stop;
  state.installed = true;
  state.active = true;
  if (!state.atexit_registered) {
    std::atexit(OnExit);
    state.atexit_registered = true;
  }
  dos::AddEndingAction(RestoreOnEndingSignal);
  if (state.handle_stop) {
    sigaction(SIGTSTP, nullptr, &state.previous_stop);
    if (state.previous_stop.sa_handler != SIG_IGN) InstallStopHandler();
  }
  if (options.raw && state.have_modes) {
    termios raw = state.modes;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(options.input_fd, TCSANOW, &raw);
  }
  return std::unique_ptr<TerminalGuard>(new TerminalGuard());
}

TerminalGuard::~TerminalGuard() {
  GuardState& state = State();
  // No handler may run between putting the terminal back and removing it.
  sigset_t blocked;
  sigset_t previous;
  sigemptyset(&blocked);
  for (int number : kEndingSignals) sigaddset(&blocked, number);
  sigaddset(&blocked, SIGTSTP);
  sigprocmask(SIG_BLOCK, &blocked, &previous);
  RestoreOnce();
  dos::RemoveEndingAction(RestoreOnEndingSignal);
  if (state.handle_stop && state.previous_stop.sa_handler != SIG_IGN) {
    sigaction(SIGTSTP, &state.previous_stop, nullptr);
  }
  state.installed = false;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void TerminalGuard::SetCleanup(std::string_view bytes) { State().cleanup.Set(bytes); }

void TerminalGuard::SetResume(std::string_view bytes) { State().resume.Set(bytes); }

bool TerminalGuard::ServiceContinue() {
  if (!State().continued.exchange(false)) return false;
  if (redraw_) redraw_();
  return true;
}

void TerminalGuard::Restore() { RestoreOnce(); }

namespace {

int ControlCharacter(int index) {
  const GuardState& state = State();
  if (!state.have_modes) return -1;
  cc_t character = state.modes.c_cc[index];
  return character == _POSIX_VDISABLE ? -1 : character;
}

}  // namespace

int TerminalGuard::InterruptCharacter() const { return ControlCharacter(VINTR); }

int TerminalGuard::SuspendCharacter() const { return ControlCharacter(VSUSP); }

void TerminalGuard::SuspendAsTheKeyWould() { kill(0, SIGTSTP); }

}  // namespace screen
