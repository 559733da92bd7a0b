#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "platform/present/terminal_module.h"

namespace present {

std::string TerminalModulePath() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  std::string program(self, static_cast<std::size_t>(length));
  std::size_t slash = program.rfind('/');
  if (slash == std::string::npos) return {};
  return program.substr(0, slash) + "/../lib/telvo-tools/gifview-terminal.so";
}

const TerminalModule* LoadTerminalModule(std::string* error) {
  static const TerminalModule* module = nullptr;
  if (module != nullptr) return module;
  const std::string path = TerminalModulePath();
  if (path.empty()) {
    *error = "the terminal presenter cannot be loaded (the program's own path is unknown)";
    return nullptr;
  }
  // A path with a slash: the loader looks nowhere else.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    *error = std::string("the terminal presenter cannot be loaded (") + (reason != nullptr ? reason : path) + ")";
    return nullptr;
  }
  auto entry = reinterpret_cast<const TerminalModule* (*)()>(dlsym(handle, "telvo_terminal_module"));
  const TerminalModule* found = entry != nullptr ? entry() : nullptr;
  if (found == nullptr || found->make_presenter == nullptr || found->parse_setting == nullptr ||
      found->environment_evidence == nullptr || found->colour_evidence == nullptr ||
      found->choose_graphics == nullptr || found->choose_depth == nullptr) {
    *error = "the terminal presenter cannot be loaded (" + path + " is not whole)";
    dlclose(handle);
    return nullptr;
  }
  module = found;
  return module;
}

}  // namespace present
