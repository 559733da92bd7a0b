#pragma once

// The full-screen form in which the connect rates and the prime-time window
// are edited and saved.

#include <string>
#include <string_view>

#include "accounting/rates_file.h"
#include "common/console.h"
#include "platform/screen/forms/entry_form.h"
#include "platform/screen/forms/form_screen.h"

enum class RatesEntryOutcome {
  kSaved,     // accepted, and TELVO.RAT holds the rates as shown
  kAborted,   // left with Esc or Ctrl-C: TELVO.RAT as it was
  kNotSaved,  // left after a save failed: TELVO.RAT as it was; `message` says why
  kNoScreen,  // the form could not be set up: `screen_error` says why
};

struct RatesEntryResult {
  RatesEntryOutcome outcome = RatesEntryOutcome::kAborted;
  forms::InitError screen_error = forms::InitError::kNone;
  std::string message;  // kNotSaved: "Rates not saved: ..."
  dos::Status save_status;  // kNotSaved: the failure of the last save
};

// Runs the rates form on the terminal, starting from the rates for editing,
// and saves them to TELVO.RAT when the user accepts (F10, Ctrl-Enter, Ctrl-K D,
// Ctrl-K Q); Esc saves nothing. A save that fails shows why on the form's
// bottom edge and leaves the form open, so the user can mend the cause and
// accept again, or leave.
RatesEntryResult RunRatesEntryScreen(Console& console);

// The line that follows "Error initializing entry screen: <code>": what the
// form needs that it did not find.
std::string_view RatesScreenNeeds(forms::InitError error);

// The form's window: columns 7 to 74 and rows 7 to 19 inside the frame.
forms::WindowLayout RatesWindow();

// The rates form on `rates`: sixteen rate fields ("###.##") and the prime-time
// window ("hh:mm:ss"), in editing order, each bound to its field of `rates`.
// F10 and the hooks are added by RunRatesEntryScreen.
forms::EntryForm MakeRatesForm(RatesRecord* rates);
