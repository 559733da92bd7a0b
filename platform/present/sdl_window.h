#pragma once

// A desktop window (SDL2) that shows the monitor picture with its display
// aspect, letterboxed, scaled nearest-neighbour, and hands on the window's
// key, mouse and close events.

#include <memory>
#include <string>

#include "platform/pc/machine.h"

union SDL_Event;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace present {

struct SdlLibrary;
class X11VanishedReceivers;

class SdlWindow {
 public:
  // Loads SDL2 and starts its video. When SDL has no desktop display (it falls back
  // silently to an off-screen driver), returns nullptr with the reason in
  // `error` ("no desktop display (...)"). The window itself opens with the first picture.
  static std::unique_ptr<SdlWindow> Open(std::string title, std::string* error);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  void Show(const pc::MonitorPicture& picture);
  void SetTitle(const std::string& title);
  bool is_open() const { return window_ != nullptr; }

  // The next event, waiting at most `wait_ms` for one; false when none came.
  bool NextEvent(int wait_ms, SDL_Event* event);

 private:
  SdlWindow(const SdlLibrary* sdl, std::string title, std::unique_ptr<X11VanishedReceivers> vanished_receivers);
  bool OpenWindow(int aspect_width, int aspect_height);
  void Repaint();

  std::unique_ptr<X11VanishedReceivers> vanished_receivers_;  // up to the end of SDL_Quit
  const SdlLibrary* sdl_;
  std::string title_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0;
  int texture_height_ = 0;
  bool failed_ = false;
};

}  // namespace present
