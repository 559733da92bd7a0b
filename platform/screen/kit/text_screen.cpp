#include "platform/screen/kit/text_screen.h"

#include "common/console.h"

namespace screen {

void PlainTextScreen::WriteLine(std::string_view text) {
  Console console;
  console.Line(text);
}

}  // namespace screen
