/*
 * Turns the user's output setting into an OutputChoice. ChooseOutput tries the fixed words first
 * and the .png ending last, and takes the terminal and display facts as an argument, so only
 * CurrentSurroundings asks the system. A refused value leaves the choice at its defaults and fills
 * in the error.
 */
#include "platform/present/output_choice.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace present {

namespace {

bool EndsWithPngExtension(std::string_view value) {
  // The size test demands at least one character before the ending, so ".png" alone is refused,
  // and it keeps substr within the text.
  return value.size() > 4 && SameWord(value.substr(value.size() - 4), ".png");
}

bool NotEmpty(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

bool SameWord(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Only `text` is lowered, so a capital in `word` could never match.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

bool ChooseOutput(std::string_view text, const OutputSurroundings& surroundings, OutputChoice* choice,
                  std::string* error) {
  *choice = OutputChoice();
  if (text.empty() || SameWord(text, "auto")) {
    if (surroundings.stdout_is_terminal) {
      choice->kind = OutputKind::kTerminal;
    } else if (surroundings.display_set) {
      choice->kind = OutputKind::kWindow;
    } else {
      choice->kind = OutputKind::kNone;
    }
    return true;
  }
  if (SameWord(text, "terminal")) {
    choice->kind = OutputKind::kTerminal;
    return true;
  }
  if (SameWord(text, "window")) {
    choice->kind = OutputKind::kWindow;
    return true;
  }
  if (SameWord(text, "none")) {
    choice->kind = OutputKind::kNone;
    return true;
  }
  if (EndsWithPngExtension(text)) {
    choice->kind = OutputKind::kPng;
    choice->png_path = std::string(text);
    return true;
  }
  *error = "must be auto, terminal, window, none or a file name ending in .png, not \"" + std::string(text) + "\"";
  return false;
}

OutputSurroundings CurrentSurroundings() {
  OutputSurroundings surroundings;
  surroundings.stdout_is_terminal = isatty(STDOUT_FILENO) == 1;
  // A variable set to an empty string counts as unset.
  surroundings.display_set = NotEmpty(std::getenv("DISPLAY")) || NotEmpty(std::getenv("WAYLAND_DISPLAY"));
  return surroundings;
}

}  // namespace present
