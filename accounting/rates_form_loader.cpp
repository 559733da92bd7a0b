// The rates form in telacct itself: the module that holds it, loaded on the
// first use from beside the program (as built) or from the library folder
// it is installed in, and never from a path the environment or the current
// folder chooses.

#include <string>

#include "accounting/rates_form_module.h"
#include "platform/dos/program_module.h"

namespace {

// The module, or null with `*why` saying what failed.
const RatesFormModule* LoadModule(std::string* why) {
  static const dos::ProgramModule module = dos::LoadProgramModule(
      {kRatesFormModuleFile, std::string(TELACCT_MODULE_FOLDER_FROM_PROGRAM "/") + kRatesFormModuleFile},
      kRatesFormModuleEntry);
  switch (module.problem) {
    case dos::ModuleProblem::kNone:
      return reinterpret_cast<RatesFormModuleEntry>(module.entry)();
    case dos::ModuleProblem::kProgramUnknown:
      *why = "the program's folder is not known";
      break;
    case dos::ModuleProblem::kNotInstalled:
      *why = std::string(kRatesFormModuleFile) + " is not installed";
      break;
    case dos::ModuleProblem::kNotLoaded:
      *why = module.loader_error;
      break;
    case dos::ModuleProblem::kNoEntry:
      *why = module.path + " is not the rates form";
      break;
  }
  return nullptr;
}

}  // namespace

RatesEntryResult RunRatesEntryScreen(Console& console) {
  std::string why;
  const RatesFormModule* module = LoadModule(&why);
  if (module == nullptr) {
    RatesEntryResult result;
    result.outcome = RatesEntryOutcome::kNotSaved;
    result.message = "Rates not saved: the rates form could not be loaded (" + why + ")";
    return result;
  }
  return module->run(console);
}

std::string_view RatesScreenNeeds(forms::InitError error) {
  std::string why;
  const RatesFormModule* module = LoadModule(&why);  // loaded already: the screen was tried
  return module != nullptr ? module->needs(error) : std::string_view();
}
