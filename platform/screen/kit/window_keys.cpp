/*
 * Turns SDL window events into the key and click words that a reader takes from a queue. Collect
 * pulls events from the window and Translate appends at most one word for each. Closing the window
 * sets a flag that stops all further collecting.
 */
#include "platform/screen/kit/window_keys.h"

#include <SDL.h>

#include "platform/screen/kit/screen_kit.h"

namespace screen {

void WindowKeySource::Collect(int wait_ms, std::deque<std::uint16_t>* words) {
  SDL_Event event;
  // Only the first event is waited for; those already queued are then drained without waiting. The
  // closed_ test stops the drain at once, so a close followed by a quit event gives a single Esc.
  if (!closed_ && window_.NextEvent(wait_ms, &event)) {
    Translate(event, words);
    while (!closed_ && window_.NextEvent(0, &event)) Translate(event, words);
  }
}

void WindowKeySource::Translate(const SDL_Event& event, std::deque<std::uint16_t>* words) {
  switch (event.type) {
    case SDL_QUIT:
      words->push_back(kEscKey);
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        words->push_back(kEscKey);
        closed_ = true;
      }
      break;
    case SDL_KEYDOWN: {
      SDL_Keycode key = event.key.keysym.sym;
      if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_RETURN2) {
        // Ctrl-Enter is a line feed on the PC keyboard.
        words->push_back((event.key.keysym.mod & KMOD_CTRL) ? 10 : kEnterKey);
      } else if (key == SDLK_ESCAPE || (key == SDLK_c && (event.key.keysym.mod & KMOD_CTRL))) {
        // Ctrl-C ends the picture as Esc does, as in a terminal.
        words->push_back(kEscKey);
      } else if (key > 0 && key < 0x80) {
        // The key code ignores Shift, so Shift-A arrives as a lower-case a.
        words->push_back(static_cast<std::uint16_t>(key));
      } else {
        words->push_back(0);
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      unsigned bit = event.button.button == SDL_BUTTON_LEFT     ? kLeftButtonBit
                     : event.button.button == SDL_BUTTON_RIGHT  ? kRightButtonBit
                     : event.button.button == SDL_BUTTON_MIDDLE ? kMiddleButtonBit
                                                                : 0;
      if (bit == 0) break;
      if (event.type == SDL_MOUSEBUTTONUP) {
        // A release adds no word, but later clicks must no longer report this button.
        buttons_held_ &= ~bit;
        break;
      }
      buttons_held_ |= bit;
      // The word covers all buttons held: pressing right while left is down passes 1 | 2 = 3.
      words->push_back(ClickWord(buttons_held_));
      break;
    }
    default:
      break;
  }
}

}  // namespace screen
