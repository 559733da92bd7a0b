#pragma once

#include <signal.h>

// Holds back the signals that end a program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) while it exists. A signal that came meanwhile takes effect when
// they are let go.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal_number);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

  // True when one of them came and will end the program once let go (it is
  // neither ignored nor held back by whoever started the program).
  bool AnyPending() const {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      if (!sigismember(&pending, signal_number) || sigismember(&previous_, signal_number)) continue;
      struct sigaction action;
      if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) return true;
    }
    return false;
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};
