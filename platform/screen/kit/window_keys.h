#pragma once

// Keys and clicks from the desktop window: Enter and Esc as their
// characters, other keys as theirs (or a zero word), mouse buttons as the
// click words, and closing the window as Esc, after which no key comes.

#include "platform/present/sdl_window.h"
#include "platform/screen/kit/key_source.h"

namespace screen {

class WindowKeySource final : public KeySource {
 public:
  explicit WindowKeySource(present::SdlWindow& window) : window_(window) {}

  void Collect(int wait_ms, std::deque<std::uint16_t>* words) override;
  bool Ended() const override { return closed_; }

 private:
  void Translate(const SDL_Event& event, std::deque<std::uint16_t>* words);

  present::SdlWindow& window_;
  unsigned buttons_held_ = 0;  // 1 left, 2 right, 4 middle
  bool closed_ = false;
};

}  // namespace screen
