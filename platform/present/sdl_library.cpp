/*
 * Loads SDL2 at run time into a table of function pointers, all or nothing.
 */
#include "platform/present/sdl_library.h"

#include <dlfcn.h>

namespace present {

const SdlLibrary* LoadSdl(std::string* error) {
  static SdlLibrary library;
  static bool loaded = false;
  if (loaded) return &library;
  void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    *error = std::string("SDL2 cannot be loaded (") + (reason != nullptr ? reason : "unknown reason") + ")";
    return nullptr;
  }
  SdlLibrary found;
  bool complete = true;
// Expanded once per listed function; `error` names the first one missing, as `complete` is still
// true only then.
#define PRESENT_SDL_LOOKUP(name)                                                  \
  found.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));         \
  if (found.name == nullptr) {                                                    \
    if (complete) *error = "SDL2 cannot be loaded (it lacks " #name ")";          \
    complete = false;                                                             \
  }
  PRESENT_SDL_FUNCTIONS(PRESENT_SDL_LOOKUP)
#undef PRESENT_SDL_LOOKUP
  if (!complete) {
    dlclose(handle);
    return nullptr;
  }
  // Reached with every pointer set, so a failed call leaves `library` empty and the next call
  // tries again. The handle stays open because the pointers lead into it.
  library = found;
  loaded = true;
  return &library;
}

}  // namespace present
