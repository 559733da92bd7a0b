#pragma once

#include <signal.h>

// The signals that end a run (Ctrl-C, kill, a hang-up, Ctrl-\), and the one
// handler for them that every part of a program which must put something
// back first registers with: the undo journal cuts its files back, the
// terminal guard restores the terminal. After the registered actions the
// signal ends the process as it would have. A signal the process was started
// to ignore (nohup) stays ignored.

namespace dos {

inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Runs inside a signal handler: async-signal-safe calls only.
using EndingAction = void (*)();

// Adds `action`; the handler is installed with the first one. Actions run
// latest first. Returns false when no slot is free (there are a few).
bool AddEndingAction(EndingAction action);
// Removes it; with the last one the signals' earlier actions come back.
void RemoveEndingAction(EndingAction action);

// A closed standard output (a pipe whose reader went) is then a failed write
// the program reports, not a signal that kills it half way through its files.
void IgnoreBrokenPipe();

}  // namespace dos
