/*
 * Runs registered clean-up functions when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the process. The
 * functions sit in a fixed table of atomic slots that ordinary code changes and the signal handler
 * reads. The first registration installs the handler, and removing the last one puts the earlier
 * dispositions back. After the clean-up the handler restores the default disposition and raises
 * the signal again, so the parent process sees a death by that signal.
 */
#include "platform/dos/ending_signals.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iterator>

namespace dos {
namespace {

constexpr int kSlots = 4;
constexpr int kSignalCount = static_cast<int>(std::size(kEndingSignals));

struct Registry {
  std::atomic<EndingAction> actions[kSlots] = {};
  int count = 0;
  struct sigaction previous[kSignalCount] = {};
  bool installed[kSignalCount] = {};
};

Registry registry;

void OnEndingSignal(int signal_number) {
  for (int slot = kSlots - 1; slot >= 0; --slot) {
    if (EndingAction action = registry.actions[slot].load()) action();
  }
  // End as the signal would have.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  // The signal is blocked while its own handler runs; without this, raise would only leave it
  // pending and the process would end through _exit with an ordinary exit code.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);  // not reached
}

// Holds the ending signals back while the registry changes.
class Blocked {
 public:
  Blocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : kEndingSignals) sigaddset(&set, number);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~Blocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

void Install() {
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction current;
    registry.installed[i] = false;
    // A signal ignored at this point keeps installed false, so Uninstall leaves it alone too.
    if (sigaction(kEndingSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    // Holds back the other ending signals too, so that a kill during Ctrl-C cannot start the
    // actions a second time half way through.
    for (int number : kEndingSignals) sigaddset(&action.sa_mask, number);
    sigaddset(&action.sa_mask, SIGTSTP);
    action.sa_flags = SA_RESTART;
    registry.installed[i] = sigaction(kEndingSignals[i], &action, &registry.previous[i]) == 0;
  }
}

void Uninstall() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (registry.installed[i]) sigaction(kEndingSignals[i], &registry.previous[i], nullptr);
    registry.installed[i] = false;
  }
}

}  // namespace

bool AddEndingAction(EndingAction action) {
  Blocked blocked;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (registry.actions[slot].load() != nullptr) continue;
    // Stored before Install, so that the handler finds the action from the first signal on.
    registry.actions[slot].store(action);
    if (registry.count++ == 0) Install();
    return true;
  }
  return false;
}

void RemoveEndingAction(EndingAction action) {
  Blocked blocked;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (registry.actions[slot].load() != action) continue;
    registry.actions[slot].store(nullptr);
    if (--registry.count == 0) Uninstall();
    return;
  }
}

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

}  // namespace dos
