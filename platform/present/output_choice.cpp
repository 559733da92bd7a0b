#include "platform/present/output_choice.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace present {

namespace {

bool EndsWithPngExtension(std::string_view value) {
  if (value.size() <= 4) return false;
  std::string_view tail = value.substr(value.size() - 4);
  return tail[0] == '.' && (tail[1] == 'p' || tail[1] == 'P') && (tail[2] == 'n' || tail[2] == 'N') &&
         (tail[3] == 'g' || tail[3] == 'G');
}

bool NotEmpty(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

bool ChooseOutput(const char* value, const OutputSurroundings& surroundings, OutputChoice* choice,
                  std::string* error) {
  std::string_view text = value == nullptr ? std::string_view() : std::string_view(value);
  *choice = OutputChoice();
  if (text.empty() || text == "auto") {
    if (surroundings.stdout_is_terminal) {
      choice->kind = OutputKind::kTerminal;
    } else if (surroundings.display_set) {
      choice->kind = OutputKind::kWindow;
    } else {
      choice->kind = OutputKind::kNone;
    }
    return true;
  }
  if (text == "terminal") {
    choice->kind = OutputKind::kTerminal;
    return true;
  }
  if (text == "window") {
    choice->kind = OutputKind::kWindow;
    return true;
  }
  if (text == "none") {
    choice->kind = OutputKind::kNone;
    return true;
  }
  if (EndsWithPngExtension(text)) {
    choice->kind = OutputKind::kPng;
    choice->png_path = std::string(text);
    return true;
  }
  *error = "GIFVIEW_OUTPUT must be auto, terminal, window, none or a file name ending in .png, not \"" +
           std::string(text) + "\"";
  return false;
}

OutputSurroundings CurrentSurroundings() {
  OutputSurroundings surroundings;
  surroundings.stdout_is_terminal = isatty(STDOUT_FILENO) == 1;
  surroundings.display_set = NotEmpty(std::getenv("DISPLAY")) || NotEmpty(std::getenv("WAYLAND_DISPLAY"));
  return surroundings;
}

}  // namespace present
