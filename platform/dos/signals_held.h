#pragma once

#include <signal.h>

#include <initializer_list>

#include "platform/dos/ending_signals.h"

namespace dos {

// Holds back signals while it exists: by default those that end a program
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT). A signal that came meanwhile takes
// effect when they are let go.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigemptyset(&held_);
    for (int signal_number : kEndingSignals) sigaddset(&held_, signal_number);
    sigprocmask(SIG_BLOCK, &held_, &previous_);
  }
  explicit SignalsHeld(std::initializer_list<int> signals) {
    sigemptyset(&held_);
    for (int signal_number : signals) sigaddset(&held_, signal_number);
    sigprocmask(SIG_BLOCK, &held_, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

  // The mask from before.
  const sigset_t& previous() const { return previous_; }

  // True when one of them came and will end the program once let go (it is
  // neither ignored nor held back by whoever started the program).
  bool AnyPending() const {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (!sigismember(&held_, signal_number) || !sigismember(&pending, signal_number) ||
          sigismember(&previous_, signal_number)) {
        continue;
      }
      struct sigaction action;
      if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) return true;
    }
    return false;
  }

 private:
  sigset_t held_;
  sigset_t previous_;
};

}  // namespace dos
