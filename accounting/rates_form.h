#pragma once

// The full-screen form in which the connect rates and the prime-time window
// are edited and saved.

#include "accounting/rates_file.h"
#include "common/console.h"
#include "platform/screen/forms/entry_form.h"

// The result of RunRatesEntryScreen when the user accepted the form but the
// rates could not be saved. The form has written the line that says why, and
// left TELVO.RAT as it was; the program ends with exit code 1 and writes
// nothing more.
constexpr int kRatesNotSaved = -1;

// Runs the rates form on the terminal, starting from the rates for editing,
// and saves them to TELVO.RAT when the user accepts (F10, Ctrl-Enter, Ctrl-K D,
// Ctrl-K Q); Esc saves nothing. Returns 0 when the form ran and what the user
// chose was done, kRatesNotSaved (above), or the screen kit's code of why the
// form could not be set up (forms::InitError: 6 no terminal, 8 not enough
// memory, 11 unusable terminal type, 13 terminal smaller than 80 x 25), which
// the caller reports as "Error initializing entry screen: " and the code.
int RunRatesEntryScreen(Console& console);

// The form's window: columns 7 to 74 and rows 7 to 19 inside the frame.
forms::WindowLayout RatesWindow();

// The rates form on `rates`: sixteen rate fields ("###.##") and the prime-time
// window ("hh:mm:ss"), in editing order, each bound to its field of `rates`.
// F10 and the hooks are added by RunRatesEntryScreen.
forms::EntryForm MakeRatesForm(RatesRecord* rates);
