/*
 * Puts the rates up for editing and writes them back. A table of layouts with member pointers
 * becomes form fields, each bound to one number in a RatesRecord, and two time fields follow. The
 * run loads a record, builds the form on it, opens the screen, adds the accept key and hooks, and
 * then lets the form read keys. The bindings write straight into the record, so it must outlive
 * the form.
 */
#include "accounting/rates_form.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "accounting/date_time.h"
#include "platform/screen/forms/form_screen.h"
#include "platform/screen/forms/real_field.h"

namespace {

// Six characters, which is also the field's width on the screen: a rate at column 35 ends at
// column 40, clear of the surcharge prompt at 44.
constexpr std::string_view kRatePicture = "###.##";
constexpr double kLowestRate = -1.5e38;
constexpr double kHighestRate = 1.5e38;

struct RateField {
  const char* prompt;
  int prompt_row;
  int prompt_column;
  int row;
  int column;
  // `tier` picks a RateTier inside the record and `value` a number inside that tier, so a constant
  // table can name the fields of a record that does not exist yet.
  RateTier RatesRecord::*tier;
  double RateTier::*value;
};

constexpr RateField kRateFields[] = {
    {"300bps Prime Time hourly rate", 1, 2, 1, 35, &RatesRecord::bps300, &RateTier::prime_rate},
    {"Network surcharge", 1, 44, 1, 62, &RatesRecord::bps300, &RateTier::prime_surcharge},
    {"300bps Non-Prime hourly rate", 2, 2, 2, 35, &RatesRecord::bps300, &RateTier::non_prime_rate},
    {"Network surcharge", 2, 44, 2, 62, &RatesRecord::bps300, &RateTier::non_prime_surcharge},
    {"1200bps Prime Time hourly rate", 4, 2, 4, 35, &RatesRecord::bps1200, &RateTier::prime_rate},
    {"Network surcharge", 4, 44, 4, 62, &RatesRecord::bps1200, &RateTier::prime_surcharge},
    {"1200bps Non-Prime hourly rate", 5, 2, 5, 35, &RatesRecord::bps1200, &RateTier::non_prime_rate},
    {"Network surcharge", 5, 44, 5, 62, &RatesRecord::bps1200, &RateTier::non_prime_surcharge},
    {"2400bps Prime Time hourly rate", 7, 2, 7, 35, &RatesRecord::bps2400, &RateTier::prime_rate},
    {"Network surcharge", 7, 44, 7, 62, &RatesRecord::bps2400, &RateTier::prime_surcharge},
    {"2400bps Non-Prime hourly rate", 8, 2, 8, 35, &RatesRecord::bps2400, &RateTier::non_prime_rate},
    {"Network surcharge", 8, 44, 8, 62, &RatesRecord::bps2400, &RateTier::non_prime_surcharge},
    {"9600bps Prime Time hourly rate", 10, 2, 10, 35, &RatesRecord::bps9600, &RateTier::prime_rate},
    {"Network surcharge", 10, 44, 10, 62, &RatesRecord::bps9600, &RateTier::prime_surcharge},
    {"9600bps Non-Prime hourly rate", 11, 2, 11, 35, &RatesRecord::bps9600, &RateTier::non_prime_rate},
    {"Network surcharge", 11, 44, 11, 62, &RatesRecord::bps9600, &RateTier::non_prime_surcharge},
};

// A time of day in the "hh:mm:ss" picture, read and shown as the accounting
// run reads and shows times.
class TimeBinding : public forms::FieldBinding {
 public:
  explicit TimeBinding(SecondsOfDay* variable) : variable_(variable) {}
  std::string Show() const override { return TimeToText(*variable_, kTimePicture); }
  bool Take(std::string_view text) override {
    // Parsed into a local first, so a refused text such as "12:61:00" leaves the variable at its
    // old value.
    SecondsOfDay seconds = TimeFromText(kTimePicture, text);
    if (seconds == kBadTime) return false;  // also a field left empty
    *variable_ = seconds;
    return true;
  }

 private:
  SecondsOfDay* variable_;
};

// One `row` serves both the prompt and the value. "Prime Time Starts" takes columns 2 to 18, which
// leaves 19 blank before the value at 20.
forms::FormField TimeField(const char* prompt, int row, int prompt_column, int column, SecondsOfDay* variable) {
  forms::FormField field;
  field.prompt = prompt;
  field.prompt_row = row;
  field.prompt_column = prompt_column;
  field.row = row;
  field.column = column;
  field.picture = forms::Picture(kTimePicture);
  field.binding = std::make_unique<TimeBinding>(variable);
  field.invalid_message = std::string(forms::kInvalidTime);
  return field;
}

}  // namespace

forms::WindowLayout RatesWindow() {
  return forms::WindowLayout{7, 7, 74, 19, " Online Rates Information ", " <F10> Accepts, <Esc> Aborts "};
}

forms::EntryForm MakeRatesForm(RatesRecord* rates) {
  forms::EntryForm form(RatesWindow());
  for (const RateField& layout : kRateFields) {
    forms::FormField field;
    field.prompt = layout.prompt;
    field.prompt_row = layout.prompt_row;
    field.prompt_column = layout.prompt_column;
    field.row = layout.row;
    field.column = layout.column;
    field.picture = forms::Picture(kRatePicture);
    // For the row "1200bps Non-Prime hourly rate" this address is that of
    // rates->bps1200.non_prime_rate. The picture is passed on here, so it must be set before the
    // binding is made.
    field.binding = std::make_unique<forms::RealBinding>(&((*rates).*layout.tier.*layout.value), field.picture,
                                                         kLowestRate, kHighestRate);
    field.invalid_message = std::string(forms::kInvalidNumber);
    form.AddField(std::move(field));
  }
  form.AddField(TimeField("Prime Time Starts", 13, 2, 20, &rates->prime_starts));
  form.AddField(TimeField("Prime Time Ends", 13, 44, 60, &rates->prime_ends));
  return form;
}

RatesEntryResult RunRatesEntryScreen(Console& console) {
  RatesRecord rates = RatesForEditing();
  console.Flush();  // what the program wrote stays on the screen below the form
  // Starts as kAborted, so leaving the form before a save was tried needs no assignment of its
  // own.
  RatesEntryResult result;
  try {
    forms::EntryForm form = MakeRatesForm(&rates);
    std::unique_ptr<forms::FormScreen> screen;
    result.screen_error = forms::FormScreen::Open(form.window(), &screen);
    if (result.screen_error != forms::InitError::kNone) {
      result.outcome = RatesEntryOutcome::kNoScreen;
      return result;
    }
    form.AddAcceptKey(forms::Key::kF10);
    // The bell hook keeps this plain pointer, so the form may run only while `screen` still owns
    // the screen.
    forms::FormScreen* shown = screen.get();
    forms::FormHooks hooks;
    // Before and after a field is edited, and for help, there is nothing to
    // do; a value the field cannot take only rings the bell.
    hooks.before_edit = [](std::size_t) {};
    hooks.after_edit = [](std::size_t) {};
    hooks.error = [shown](std::string_view) { shown->Bell(); };
    hooks.help = [] {};
    form.SetHooks(std::move(hooks));
    form.Begin();
    // Each accept leads to one save. After a failure the loop runs the same form on the same
    // record again, so nothing typed is lost.
    while (shown->Run(form) == forms::FormState::kAccepted) {
      dos::Status saved = SaveRates(rates);
      if (saved.ok()) {
        result.outcome = RatesEntryOutcome::kSaved;
        return result;
      }
      // Set before the message is built: should that allocation fail, the handler below still sees
      // that a save failed.
      result.outcome = RatesEntryOutcome::kNotSaved;
      result.save_status = saved;
      result.message = "Rates not saved: TELVO.RAT could not be written (DOS error " + std::to_string(saved.code) + ")";
      shown->ShowMessage(result.message);
      shown->Bell();
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory after a failed save must not turn that result into kNoScreen, which
    // would hide that the form had been open.
    if (result.outcome == RatesEntryOutcome::kNotSaved) return result;
    result.outcome = RatesEntryOutcome::kNoScreen;
    result.screen_error = forms::InitError::kNotEnoughMemory;
  }
  return result;
}

std::string_view RatesScreenNeeds(forms::InitError error) {
  switch (error) {
    case forms::InitError::kNone:
      break;
    case forms::InitError::kNoTerminal:
      return "The rates form needs a terminal: run telacct /R in one.";
    case forms::InitError::kNotEnoughMemory:
      return "There was not enough memory for the rates form.";
    case forms::InitError::kUnusableTerminal:
      return "The rates form needs TERM to name a terminal type that can move the cursor.";
    case forms::InitError::kScreenTooSmall:
      return "The rates form needs a terminal of at least 80 x 25.";
  }
  // kNone, for which there is nothing to explain, ends here with an empty view.
  return {};
}
