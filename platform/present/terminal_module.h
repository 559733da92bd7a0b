#pragma once

// The terminal presenter, built as a module and loaded when a terminal is the
// output and not before (as SDL2 is for a window): the terminal-picture
// library, the terminfo library and the libraries they bring cost a third
// of a small picture's whole run at start-up.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/present/monitor_tint.h"
#include "platform/present/presenter.h"
#include "platform/present/terminal_colours.h"
#include "platform/present/terminal_fit.h"
#include "platform/present/terminal_presenter.h"

namespace present {

// What the module offers: the presenter, the terminal setting's words, and
// the evidence and choice of the picture form and the colours.
struct TerminalModule {
  std::unique_ptr<Presenter> (*make_presenter)(const pc::Machine& machine, int output_fd, int size_fd,
                                               std::function<TerminalForm()> choose_form, MonitorTint tint);
  bool (*parse_setting)(std::string_view value, std::optional<TerminalGraphics>* graphics,
                        std::optional<ColourDepth>* depth);
  GraphicsEvidence (*environment_evidence)(char** environment);
  ColourEvidence (*colour_evidence)(char** environment);
  TerminalGraphics (*choose_graphics)(const GraphicsEvidence& evidence);
  ColourDepth (*choose_depth)(const ColourEvidence& evidence);
};

// The module's file, from the folder of the running program, as installed
// and as built.
inline constexpr const char* kTerminalModuleFromProgram = "../lib/telvo-tools/gifview-terminal.so";

// Loads the module once; nullptr with the reason in `error` when it is
// missing or not whole.
const TerminalModule* LoadTerminalModule(std::string* error);

}  // namespace present

// The module's one entry point.
extern "C" const present::TerminalModule* telvo_terminal_module();
