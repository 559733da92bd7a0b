#pragma once

// The terminal presenter, built as a module and loaded when a terminal is the
// output and not before (as SDL2 is for a window): the terminal-picture
// library and the libraries it brings cost a third of a small picture's
// whole run at start-up.

#include <functional>
#include <memory>
#include <string>

#include "platform/present/presenter.h"
#include "platform/present/terminal_fit.h"
#include "platform/present/terminal_presenter.h"

namespace present {

// What the module offers: the presenter and the choice of its picture form.
struct TerminalModule {
  std::unique_ptr<Presenter> (*make_presenter)(const pc::Machine& machine, int output_fd, int size_fd,
                                               std::function<TerminalGraphics()> choose_graphics,
                                               char** environment);
  GraphicsEvidence (*environment_evidence)(char** environment);
  TerminalGraphics (*choose_graphics)(const GraphicsEvidence& evidence);
};

// The module's file, from the folder of the running program:
// ../lib/telvo-tools/gifview-terminal.so, as installed and as built.
std::string TerminalModulePath();

// Loads the module once; nullptr with the reason in `error` when it is
// missing or not whole.
const TerminalModule* LoadTerminalModule(std::string* error);

}  // namespace present

// The module's one entry point.
extern "C" const present::TerminalModule* telvo_terminal_module();
