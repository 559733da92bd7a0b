#pragma once

// What the terminal description (TERM and its terminfo entry) offers.

namespace forms {

// Whether TERM names a known terminal that can put the cursor anywhere: the
// least a full-screen form needs. Writes nothing to the terminal.
bool TerminalCanAddressCursor(int fd);

}  // namespace forms
