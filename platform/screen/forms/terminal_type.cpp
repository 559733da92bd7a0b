#include "platform/screen/forms/terminal_type.h"

// term.h turns many plain words into macros; it stays inside this file.
#include <curses.h>
#include <term.h>

namespace forms {

bool TerminalCanAddressCursor(int fd) {
  int error = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(nullptr, fd, &error) != OK) return false;
  const char* cup = tigetstr("cup");
  bool can = cup != nullptr && cup != reinterpret_cast<const char*>(-1) && *cup != '\0';
  del_curterm(cur_term);
  set_curterm(previous);
  return can;
}

}  // namespace forms
