#pragma once

// Where the monitor picture goes, as GIFVIEW_OUTPUT names it.

#include <string>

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

// Reads a GIFVIEW_OUTPUT value (nullptr or empty: auto). `auto` is the
// terminal when standard output is one, else a window when a display is set,
// else none. Returns false with one line in `error` for any other value than
// auto, terminal, window, none or a path ending in .png.
bool ChooseOutput(const char* value, const OutputSurroundings& surroundings, OutputChoice* choice,
                  std::string* error);

// The surroundings of this process.
OutputSurroundings CurrentSurroundings();

}  // namespace present
