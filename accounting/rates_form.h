#pragma once

// The full-screen form in which the connect rates and the prime-time window
// are edited and saved.

#include "common/console.h"

// Runs the rates form on the terminal. Returns 0 when the form could be set
// up (whatever the user then did), else the screen kit's error code, which
// the caller reports.
int RunRatesEntryScreen(Console& console);
