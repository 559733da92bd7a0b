#pragma once

// Modules that belong to the running program (the parts it loads only when a
// run needs them). They are looked for only relative to the program's own
// folder, with links resolved, never where the environment, the library path
// or the current folder would choose.

#include <string>
#include <vector>

namespace dos {

enum class ModuleProblem {
  kNone,
  kProgramUnknown,  // the program's own path cannot be read
  kNotInstalled,    // none of the paths holds a file
  kNotLoaded,       // the loader refused the file (`loader_error` says why)
  kNoEntry,         // the file has no such entry symbol
};

struct ProgramModule {
  void* entry = nullptr;  // the entry symbol, when the module was loaded
  std::string path;       // the file tried, once one was found
  ModuleProblem problem = ModuleProblem::kNone;
  std::string loader_error;
};

// The folder of the running program; empty when unknown.
std::string ProgramFolder();

// Loads the first of `paths_from_program_folder` that exists and looks up
// its `entry_symbol`. Each module stays loaded for the rest of the run.
ProgramModule LoadProgramModule(const std::vector<std::string>& paths_from_program_folder,
                                const char* entry_symbol);

}  // namespace dos
