#include "platform/screen/kit/kit.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace screen {

namespace {

constexpr int kIdleWaitMs = 20;
constexpr int kReadWaitMs = 50;
constexpr int kReleaseWaitMs = 1000;

}  // namespace

Kit::Kit(pc::Machine& machine, KitParts parts)
    : machine_(machine), parts_(std::move(parts)), video_(machine) {
  machine_.SetObserver(parts_.presenter.get());
  if (parts_.guard) parts_.guard->SetRedraw([this] { parts_.presenter->Redraw(); });
}

void Kit::Collect(int wait_ms) {
  std::size_t had = words_.size();
  parts_.keys->Collect(wait_ms, &words_);
  if (!parts_.guard) return;
  // The terminal is raw: its interrupt and suspend keys arrive as bytes.
  // Ctrl-C ends the picture as Esc does; Ctrl-Z stops the program as in a
  // cooked terminal, and the picture is drawn again once it is continued.
  const int interrupt = parts_.guard->InterruptCharacter();
  const int suspend = parts_.guard->SuspendCharacter();
  for (std::size_t i = had; i < words_.size();) {
    if (interrupt >= 0 && words_[i] == interrupt) {
      words_[i] = kEscKey;
    } else if (suspend >= 0 && words_[i] == suspend) {
      words_.erase(words_.begin() + static_cast<std::ptrdiff_t>(i));
      parts_.guard->SuspendAsTheKeyWould();
      parts_.guard->ServiceContinue();
      continue;
    }
    ++i;
  }
}

void Kit::Present() {
  if (parts_.guard) parts_.guard->ServiceContinue();
  parts_.presenter->Refresh(false);
}

Kit::~Kit() {
  machine_.SetObserver(nullptr);
  // Presenter, keys and text screen go first; the guard puts the terminal back last.
  parts_.presenter.reset();
  parts_.keys.reset();
  parts_.text.reset();
  parts_.window.reset();
  parts_.guard.reset();
}

void Kit::RestoreScreen() {
  // A click that ended the wait is still held: take its release while mouse
  // reports are on, or the terminal would type the report into the shell.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point give_up = Clock::now() + std::chrono::milliseconds(kReleaseWaitMs);
  while (parts_.keys->ButtonsHeld() && !parts_.keys->Ended() && Clock::now() < give_up) {
    Collect(kIdleWaitMs);
  }
  parts_.text->Restore();
}

bool Kit::KeyPressed() {
  Present();
  if (words_.empty()) Collect(0);
  if (!words_.empty()) return true;
  // Without a person, the wait for the user ends as if Esc had been pressed;
  // while rows are drawn the end of the input is no key.
  return waiting_for_user_ && parts_.keys->Ended();
}

std::uint16_t Kit::ReadKeyWord() {
  while (words_.empty()) {
    if (parts_.keys->Ended()) return kEscKey;
    Present();
    Collect(kReadWaitMs);
  }
  std::uint16_t word = words_.front();
  words_.pop_front();
  return word;
}

void Kit::DiscardMouseEvents() {
  Collect(0);
  words_.erase(std::remove_if(words_.begin(), words_.end(), IsClickWord), words_.end());
}

void Kit::Idle() {
  Present();
  if (words_.empty()) Collect(kIdleWaitMs);
}

void Kit::Sound(unsigned) {
  // The tone says the picture is complete: it must be on screen when heard.
  if (!sounding_) {
    parts_.presenter->Refresh(true);
    parts_.text->Bell();
  }
  sounding_ = true;
}

void Kit::Delay(unsigned milliseconds) {
  if (!parts_.screen_shown) return;  // nobody waits for what nobody sees
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
    Present();
    std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(kIdleWaitMs)));
  }
}

void Kit::ReinitialiseScreen() {
  std::uint8_t bios_mode = video_.CurrentModeWord() & 0xFF;
  bool text = bios_mode <= 3 || bios_mode == 7;
  if (text && !hercules_graphics_) parts_.presenter->TextModeSet();
}

void Kit::PictureComplete() {
  waiting_for_user_ = true;
  parts_.presenter->Refresh(true);
}

}  // namespace screen
