#include "platform/screen/kit/text_screen.h"

#include <cstdio>

namespace screen {

void PlainTextScreen::WriteLine(std::string_view text) {
  // Through the standard output stream, so that the program's own check of
  // its output sees these lines too.
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
  std::fwrite("\r\n", 1, 2, stdout);
  std::fflush(stdout);
}

}  // namespace screen
