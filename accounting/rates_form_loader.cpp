// The rates form in telacct itself: the module that holds it, loaded on the
// first use from beside the program (as built) or from the library folder
// it is installed in, and never from a path the environment or the current
// folder chooses.

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "accounting/rates_form_module.h"

namespace {

// The folder of the running program.
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  const std::string program(path, static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/'));
}

// The module, or null with `*why` saying what failed.
const RatesFormModule* LoadModule(std::string* why) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) {
    *why = "the program's folder is not known";
    return nullptr;
  }
  for (const std::string& path : {folder + "/" + kRatesFormModuleFile,
                                  folder + "/" TELACCT_MODULE_FOLDER_FROM_PROGRAM "/" + kRatesFormModuleFile}) {
    if (access(path.c_str(), F_OK) != 0) continue;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = dlerror();
      *why = error != nullptr ? error : path;
      return nullptr;
    }
    auto entry = reinterpret_cast<RatesFormModuleEntry>(dlsym(handle, kRatesFormModuleEntry));
    if (entry == nullptr) {
      *why = path + " is not the rates form";
      return nullptr;
    }
    return entry();
  }
  *why = std::string(kRatesFormModuleFile) + " is not installed";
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
