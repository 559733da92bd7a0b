#pragma once

// An entry form on the terminal, through ncurses: the framed window on the
// alternate screen, raw keys (Esc told apart from the keys that start with
// it by a short wait), mouse clicks and the bell. Closing it puts the
// terminal back exactly as it was: screen contents, cursor position and
// shape, key and mouse modes. So does SIGINT, SIGTERM, SIGHUP or SIGQUIT
// while it is open, before the signal ends the program as it would have.
//
// The form is shown on the controlling terminal (/dev/tty), so standard
// output may be redirected, as with the text screen of a PC.

#include <memory>
#include <string_view>

#include "platform/screen/forms/entry_form.h"
#include "platform/screen/forms/key_event.h"

namespace forms {

// Why the form cannot be set up, as the codes a program reports. 8 is the one
// DOS number, "not enough memory"; the others follow DOS numbers of a like
// meaning.
enum class InitError : int {
  kNone = 0,
  kNoTerminal = 6,         // no controlling terminal (a batch run): an invalid handle
  kNotEnoughMemory = 8,    // the screen or the window could not be allocated
  kUnusableTerminal = 11,  // TERM unset, unknown, or naming a terminal without cursor addressing
  kScreenTooSmall = 13,    // fewer than 80 columns or 25 rows, or too small for the window
};

// The smallest terminal the kit works on: the PC's text screen.
constexpr int kMinimumColumns = 80;
constexpr int kMinimumRows = 25;

class FormScreen {
 public:
  // Takes over the terminal and creates the framed window `layout` on it.
  // Returns kNone and sets `*screen`, or why not, with the terminal untouched.
  static InitError Open(const WindowLayout& layout, std::unique_ptr<FormScreen>* screen);
  ~FormScreen();
  FormScreen(const FormScreen&) = delete;
  FormScreen& operator=(const FormScreen&) = delete;

  // Draws `form` in the window and lets the user edit it until it is
  // accepted or aborted, going on from where the form stands (Begin it
  // first). A terminal that goes away aborts it.
  FormState Run(EntryForm& form);
  void Bell();
  // Shows `text` in the frame's bottom edge, in place of the footer, until
  // the next key.
  void ShowMessage(std::string_view text);

 private:
  struct Terminal;  // the ncurses side

  explicit FormScreen(std::unique_ptr<Terminal> terminal);
  std::unique_ptr<Terminal> terminal_;
};

}  // namespace forms
