/*
 * Loads the terminal presenter's shared module, turns each way that can fail into a message for
 * the user, and hands out the module's function table only when it is complete.
 */
#include "platform/present/terminal_module.h"

#include "platform/dos/program_module.h"

namespace present {

const TerminalModule* LoadTerminalModule(std::string* error) {
  // Being static, the load is tried once per process; a failure is kept too, and later calls
  // report the same problem again.
  static const dos::ProgramModule loaded =
      dos::LoadProgramModule({kTerminalModuleFromProgram}, "telvo_terminal_module");
  const std::string path = dos::ProgramFolder() + "/" + kTerminalModuleFromProgram;
  switch (loaded.problem) {
    case dos::ModuleProblem::kNone:
      break;
    case dos::ModuleProblem::kProgramUnknown:
      *error = "the terminal presenter cannot be loaded (the program's own path is unknown)";
      return nullptr;
    case dos::ModuleProblem::kNotInstalled:
      *error = "the terminal presenter cannot be loaded (" + path + ": no such file)";
      return nullptr;
    case dos::ModuleProblem::kNotLoaded:
      *error = "the terminal presenter cannot be loaded (" + loaded.loader_error + ")";
      return nullptr;
    case dos::ModuleProblem::kNoEntry:
      *error = "the terminal presenter cannot be loaded (" + path + " is not whole)";
      return nullptr;
  }
  // The loader gives an untyped address; the type here must match the declaration of
  // telvo_terminal_module.
  auto entry = reinterpret_cast<const TerminalModule* (*)()>(loaded.entry);
  const TerminalModule* found = entry();
  // Checking every pointer here lets callers use the table without testing each function. A field
  // added to TerminalModule needs its check here as well.
  if (found == nullptr || found->make_presenter == nullptr || found->parse_setting == nullptr ||
      found->environment_evidence == nullptr || found->colour_evidence == nullptr ||
      found->choose_graphics == nullptr || found->choose_depth == nullptr) {
    *error = "the terminal presenter cannot be loaded (" + path + " is not whole)";
    return nullptr;
  }
  return found;
}

}  // namespace present
