/*
 * Keeps one process-wide record of how to put a terminal back, and acts on it from a destructor,
 * an exit hook or a signal handler. Engage fills the record, marks it engaged, installs the
 * handlers and only then goes raw. Restore, OnExit and OnSignal all go through RestoreTerminal,
 * where the first caller clears the engaged flag and does the work, and later callers return at
 * once.
 */
#include "platform/screen/kit/terminal_guard.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace screen {

namespace {

constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kCleanupCapacity = 256;

// The one guard's state, reachable from signal handlers and atexit.
struct GuardState {
  std::atomic<bool> engaged{false};
  std::atomic<int> cleanup_index{0};
  int input_fd = -1;
  int output_fd = -1;
  bool have_settings = false;
  termios settings{};
  char cleanups[2][kCleanupCapacity]{};
  std::size_t cleanup_sizes[2]{};
  struct sigaction previous[sizeof kGuardedSignals / sizeof kGuardedSignals[0]]{};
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

// Async-signal-safe.
void RestoreTerminal() {
  GuardState& state = State();
  bool expected = true;
  if (!state.engaged.compare_exchange_strong(expected, false)) return;
  int index = state.cleanup_index.load();
  WriteAll(state.output_fd, state.cleanups[index], state.cleanup_sizes[index]);
  // TCSAFLUSH waits until the cleanup bytes are sent and drops unread input, so keys meant for the
  // program don't reach the shell.
  if (state.have_settings) tcsetattr(state.input_fd, TCSAFLUSH, &state.settings);
}

void OnSignal(int number) {
  int saved_errno = errno;
  RestoreTerminal();
  // End as the signal would have ended us.
  signal(number, SIG_DFL);
  // The signal is blocked while its handler runs, so this one stays pending and takes its default
  // action once OnSignal returns.
  raise(number);
  errno = saved_errno;
}

void OnExit() { RestoreTerminal(); }

}  // namespace

std::unique_ptr<TerminalGuard> TerminalGuard::Engage(int input_fd, bool raw, int output_fd,
                                                     std::string cleanups[2]) {
  GuardState& state = State();
  if (state.engaged.load()) return nullptr;
  state.input_fd = input_fd;
  state.output_fd = output_fd;
  for (int i = 0; i < 2; ++i) {
    // Bytes past the capacity are cut: a 300-byte string would lose its last 44.
    std::size_t size = std::min(cleanups[i].size(), kCleanupCapacity);
    std::memcpy(state.cleanups[i], cleanups[i].data(), size);
    state.cleanup_sizes[i] = size;
  }
  state.cleanup_index = 0;
  state.have_settings = tcgetattr(input_fd, &state.settings) == 0;
  // Set after the fields above, because a restore uses them as soon as it sees true.
  state.engaged = true;
  if (!state.atexit_registered) {
    std::atexit(OnExit);
    state.atexit_registered = true;
  }
  for (std::size_t i = 0; i < sizeof kGuardedSignals / sizeof kGuardedSignals[0]; ++i) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Blocking all four keeps a second guarded signal from interrupting the handler halfway.
    for (int other : kGuardedSignals) sigaddset(&action.sa_mask, other);
    sigaction(kGuardedSignals[i], &action, &state.previous[i]);
  }
  if (raw && state.have_settings) {
    // Raw mode is made on a copy, so state.settings keeps what must go back.
    termios settings = state.settings;
    cfmakeraw(&settings);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    tcsetattr(input_fd, TCSANOW, &settings);
  }
  return std::unique_ptr<TerminalGuard>(new TerminalGuard());
}

TerminalGuard::~TerminalGuard() {
  Restore();
  GuardState& state = State();
  for (std::size_t i = 0; i < sizeof kGuardedSignals / sizeof kGuardedSignals[0]; ++i) {
    sigaction(kGuardedSignals[i], &state.previous[i], nullptr);
  }
}

// Any index but 0 picks 1, so a handler can't read past the two strings.
void TerminalGuard::UseCleanup(int index) { State().cleanup_index = index == 0 ? 0 : 1; }

void TerminalGuard::Restore() { RestoreTerminal(); }

}  // namespace screen
