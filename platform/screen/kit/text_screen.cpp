/*
 * Passes each line to the writer given at construction, or else to stdout, flushed after every
 * line.
 */
#include "platform/screen/kit/text_screen.h"

#include <cstdio>

namespace screen {

void PlainTextScreen::WriteLine(std::string_view text) {
  if (write_line_) {
    write_line_(text);
    return;
  }
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
  std::fwrite("\r\n", 1, 2, stdout);
  std::fflush(stdout);
}

}  // namespace screen
