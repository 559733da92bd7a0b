#pragma once

// Where the monitor picture goes, as the user names it.

#include <string>
#include <string_view>

namespace present {

enum class OutputKind { kTerminal, kWindow, kNone, kPng };

struct OutputChoice {
  OutputKind kind = OutputKind::kNone;
  std::string png_path;  // for kPng
};

// What the run can offer, looked at once at start-up.
struct OutputSurroundings {
  bool stdout_is_terminal = false;
  bool display_set = false;  // DISPLAY or WAYLAND_DISPLAY is not empty
};

// Reads an output setting (empty: auto); the words in any letter case.
// `auto` is the terminal when standard output is one, else a window when a
// display is set, else none. Returns false with the end of a message in
// `error` ("must be ...") for any other value than auto, terminal, window,
// none or a path ending in .png.
bool ChooseOutput(std::string_view value, const OutputSurroundings& surroundings, OutputChoice* choice,
                  std::string* error);

// `text` equals `word` (lower case) but for the letter case of ASCII letters.
bool SameWord(std::string_view text, std::string_view word);

// The surroundings of this process.
OutputSurroundings CurrentSurroundings();

}  // namespace present
