/*
 * Shows pictures in an SDL window that is created only when the first picture arrives. Open checks
 * for a desktop and starts SDL video, Show uploads the pixels to a texture, and Repaint draws that
 * texture. NextEvent repaints too, so the caller has to keep asking for events if an uncovered or
 * resized window is to be drawn again.
 */
#include "platform/present/sdl_window.h"

#include "platform/present/sdl_library.h"
#include "platform/present/x11_vanished_receivers.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace present {

std::unique_ptr<SdlWindow> SdlWindow::Open(std::string title, std::string* error) {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
  };
  // Without a display SDL would only try, complain and fall back off-screen.
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
    *error = "no desktop display (DISPLAY and WAYLAND_DISPLAY are not set)";
    return nullptr;
  }
  const SdlLibrary* sdl = LoadSdl(error);
  if (sdl == nullptr) return nullptr;
  auto vanished_receivers = std::make_unique<X11VanishedReceivers>();  // before SDL keeps the handler it finds
  if (sdl->SDL_Init(SDL_INIT_VIDEO) != 0) {
    *error = std::string("no desktop display (") + sdl->SDL_GetError() + ")";
    return nullptr;
  }
  const char* driver = sdl->SDL_GetCurrentVideoDriver();
  std::string_view name = driver == nullptr ? "none" : driver;
  if (name == "offscreen" || name == "dummy" || name == "evdev" || name == "none") {
    // SDL_Init has succeeded, but no SdlWindow exists yet whose destructor would call SDL_Quit.
    sdl->SDL_Quit();
    *error = "no desktop display (SDL video driver " + std::string(name) + ")";
    return nullptr;
  }
  return std::unique_ptr<SdlWindow>(new SdlWindow(sdl, std::move(title), std::move(vanished_receivers)));
}

SdlWindow::~SdlWindow() {
  if (texture_ != nullptr) sdl_->SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) sdl_->SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) sdl_->SDL_DestroyWindow(window_);
  sdl_->SDL_Quit();
}

SdlWindow::SdlWindow(const SdlLibrary* sdl, std::string title, std::unique_ptr<X11VanishedReceivers> vanished_receivers)
    : vanished_receivers_(std::move(vanished_receivers)), sdl_(sdl), title_(std::move(title)) {}

bool SdlWindow::OpenWindow(int aspect_width, int aspect_height) {
  // Three quarters of the usable desktop height, at the picture's shape.
  int height = 720;
  SDL_Rect usable;
  if (sdl_->SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
    height = std::min(height, usable.h * 3 / 4);
    // Keeps the width within three quarters of the desktop too: a usable 1000 x 1000 at 4:3 gives
    // height 750 * 3 / 4 = 562 and width 749.
    height = std::min(height, usable.w * 3 / 4 * aspect_height / aspect_width);
  }
  height = std::max(height, 120);
  int width = height * aspect_width / aspect_height;
  window_ = sdl_->SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_RESIZABLE);
  if (window_ == nullptr) return false;
  renderer_ = sdl_->SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) return false;
  // SDL reads this hint when a texture is created, so it must be set before Show makes the first
  // one.
  sdl_->SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // A logical size of the display's shape: SDL letterboxes it into the window.
  sdl_->SDL_RenderSetLogicalSize(renderer_, aspect_width * 160, aspect_height * 160);
  return true;
}

void SdlWindow::Show(const pc::MonitorPicture& picture) {
  if (failed_ || picture.width <= 0 || picture.height <= 0) return;
  if (window_ == nullptr && !OpenWindow(picture.display_aspect_width, picture.display_aspect_height)) {
    // A failed opening is final: later calls return at the check above, and the destructor frees
    // whatever was created.
    failed_ = true;
    return;
  }
  // The texture is kept while the picture size stays the same; a mode with another resolution
  // needs a new one.
  if (texture_ == nullptr || texture_width_ != picture.width || texture_height_ != picture.height) {
    if (texture_ != nullptr) sdl_->SDL_DestroyTexture(texture_);
    texture_ = sdl_->SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, picture.width,
                                 picture.height);
    // With texture_ null and failed_ still false, the next Show tries again.
    if (texture_ == nullptr) return;
    texture_width_ = picture.width;
    texture_height_ = picture.height;
  }
  // The pitch is in bytes, three per pixel: 960 for a picture 320 wide.
  sdl_->SDL_UpdateTexture(texture_, nullptr, picture.rgb.data(), picture.width * 3);
  Repaint();
}

void SdlWindow::SetTitle(const std::string& title) {
  title_ = title;
  // Before the window exists the title is only stored, and OpenWindow uses it.
  if (window_ != nullptr) sdl_->SDL_SetWindowTitle(window_, title_.c_str());
}

void SdlWindow::Repaint() {
  if (renderer_ == nullptr || texture_ == nullptr) return;
  // The clear also blackens the letterbox bars, which the copy does not cover.
  sdl_->SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  sdl_->SDL_RenderClear(renderer_);
  sdl_->SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  sdl_->SDL_RenderPresent(renderer_);
}

bool SdlWindow::NextEvent(int wait_ms, SDL_Event* event) {
  // Zero or a negative wait polls and returns at once.
  bool got = wait_ms <= 0 ? sdl_->SDL_PollEvent(event) == 1 : sdl_->SDL_WaitEventTimeout(event, wait_ms) == 1;
  // A window uncovered or resized shows the picture again, letterboxed anew.
  if (got && event->type == SDL_WINDOWEVENT &&
      (event->window.event == SDL_WINDOWEVENT_EXPOSED || event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
    Repaint();
  }
  return got;
}

}  // namespace present
