// The terminal presenter module's entry point.

#include "platform/present/terminal_module.h"

namespace present {
namespace {

std::unique_ptr<Presenter> MakeTerminalPresenter(const pc::Machine& machine, int output_fd, int size_fd,
                                                 std::function<TerminalForm()> choose_form, MonitorTint tint) {
  return std::make_unique<TerminalPresenter>(machine, output_fd, size_fd, std::move(choose_form), tint);
}

// Filled by position, so the order must match TerminalModule's fields. It has static storage, so
// the pointer handed out lasts as long as the module stays loaded.
const TerminalModule kModule{MakeTerminalPresenter,     ParseTerminalSetting,   EnvironmentEvidence,
                             EnvironmentColourEvidence, ChooseTerminalGraphics, ChooseColourDepth};

}  // namespace
}  // namespace present

// C linkage keeps the plain name that LoadTerminalModule looks up, and default visibility exports
// it even when other symbols are hidden.
extern "C" __attribute__((visibility("default"))) const present::TerminalModule* telvo_terminal_module() {
  return &present::kModule;
}
