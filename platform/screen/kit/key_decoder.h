#pragma once

// Turns the bytes a terminal sends into the kit's key-or-button words.
//
// Characters become their byte; cursor and function keys become a zero low
// byte with the PC scan code above it (Up 4800h, F1 3B00h, ...); mouse
// reports (SGR "CSI < b;x;y M/m", and the older "CSI M b x y") become the
// click words: the high byte is F0h minus the buttons held after the press
// (left 1, right 2, middle 4), so a left press is EF00h, a right press EE00h
// and a press while the other button is held ED00h. Wheel, motion and
// releases give no word. Replies to terminal queries (CSI with a private
// marker or intermediates, DCS, OSC, APC, PM and SOS strings) are swallowed
// whole. An Esc with nothing after it stays pending until the caller decides,
// after a short wait, that it was the Esc key (Expire).

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace screen {

class KeyDecoder {
 public:
  // Decodes `bytes`; finished words are appended to `words`. A sequence may
  // be split over any number of calls.
  void Feed(std::string_view bytes, std::deque<std::uint16_t>* words);

  // True when the last byte was an Esc that may still begin a sequence.
  bool LoneEscapePending() const { return state_ == State::kEscape; }
  // True inside an unfinished sequence or string.
  bool InSequence() const { return state_ != State::kGround; }
  // True while a mouse button reported pressed has not been reported released.
  bool ButtonsHeld() const { return buttons_held_ != 0; }

  // Nothing followed in time, or the input ended: a pending Esc is the Esc
  // key; an unfinished sequence is dropped.
  void Expire(std::deque<std::uint16_t>* words);

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kString, kStringEscape, kX10Mouse };

  void Ground(std::uint8_t byte, std::deque<std::uint16_t>* words);
  void FinishCsi(std::uint8_t final_byte, std::deque<std::uint16_t>* words);
  void FinishSs3(std::uint8_t final_byte, std::deque<std::uint16_t>* words);
  void MouseButton(int code, bool press, std::deque<std::uint16_t>* words);

  State state_ = State::kGround;
  std::string parameters_;     // CSI parameter and intermediate bytes
  std::string x10_report_;     // the three bytes after "CSI M"
  unsigned buttons_held_ = 0;  // 1 left, 2 right, 4 middle
};

}  // namespace screen
