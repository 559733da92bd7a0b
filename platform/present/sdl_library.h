#pragma once

// SDL2, loaded when a window is the output and not before: linking it would
// map its sound, X11 and Wayland libraries into every run, which costs more
// than a whole PNG conversion of a small picture.

#include <SDL.h>

#include <string>

namespace present {

#define PRESENT_SDL_FUNCTIONS(X)                                                                         \
  X(SDL_Init) X(SDL_Quit) X(SDL_GetError) X(SDL_GetCurrentVideoDriver) X(SDL_GetDisplayUsableBounds)    \
  X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_SetWindowTitle) X(SDL_CreateRenderer)                  \
  X(SDL_DestroyRenderer) X(SDL_SetHint) X(SDL_RenderSetLogicalSize) X(SDL_CreateTexture)                \
  X(SDL_DestroyTexture) X(SDL_UpdateTexture) X(SDL_SetRenderDrawColor) X(SDL_RenderClear)               \
  X(SDL_RenderCopy) X(SDL_RenderPresent) X(SDL_PollEvent) X(SDL_WaitEventTimeout)

// The SDL functions the window uses, as loaded.
struct SdlLibrary {
#define PRESENT_SDL_MEMBER(name) decltype(&::name) name = nullptr;
  PRESENT_SDL_FUNCTIONS(PRESENT_SDL_MEMBER)
#undef PRESENT_SDL_MEMBER
};

// Loads the library once; nullptr with the reason in `error` when it is
// missing or lacks a function.
const SdlLibrary* LoadSdl(std::string* error);

}  // namespace present
