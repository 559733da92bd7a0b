/*
 * Finds a shared library relative to the running executable's folder and resolves one symbol in
 * it, recording in the returned ProgramModule which stage stopped the search or that none did.
 */
#include "platform/dos/program_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace dos {

std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length;
  // /opt/app/bin/tool yields /opt/app/bin.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  const std::string program(path, static_cast<std::size_t>(length));
  const std::size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

ProgramModule LoadProgramModule(const std::vector<std::string>& paths_from_program_folder,
                                const char* entry_symbol) {
  ProgramModule module;
  const std::string folder = ProgramFolder();
  if (folder.empty()) {
    module.problem = ModuleProblem::kProgramUnknown;
    return module;
  }
  module.problem = ModuleProblem::kNotInstalled;
  for (const std::string& relative : paths_from_program_folder) {
    const std::string path = folder + "/" + relative;
    // Only a missing file moves on to the next path; one that exists but fails to load ends the
    // search.
    if (access(path.c_str(), F_OK) != 0) continue;
    module.path = path;
    // A path with a slash: the loader looks nowhere else.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = dlerror();
      module.problem = ModuleProblem::kNotLoaded;
      module.loader_error = error != nullptr ? error : path;
      return module;
    }
    module.entry = dlsym(handle, entry_symbol);
    if (module.entry == nullptr) {
      module.problem = ModuleProblem::kNoEntry;
      dlclose(handle);
      return module;
    }
    // The handle stays open, since closing it could unmap what entry points to.
    module.problem = ModuleProblem::kNone;
    return module;
  }
  return module;
}

}  // namespace dos
