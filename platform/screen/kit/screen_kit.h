#pragma once

// The text-mode screen kit the viewer runs on: the text screen and cursor,
// keys and mouse clicks, sound and delays, and the video services the
// graphics layer asks of it (display class, mode word, text mode, Hercules
// switching). On a terminal the terminal stands in for the text screen;
// without one, keys come from standard input.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/pc/machine.h"

namespace screen {

// Key-or-button words: a character in the low byte, or a click in the high
// byte with a zero low byte.
constexpr std::uint16_t kLeftClick = 0xEF00;
constexpr std::uint16_t kRightClick = 0xEE00;
constexpr std::uint16_t kBothClick = 0xED00;
constexpr std::uint16_t kEnterKey = 13;
constexpr std::uint16_t kEscKey = 27;

class ScreenKit {
 public:
  virtual ~ScreenKit() = default;

  // Text screen and cursor.
  virtual bool SaveScreen() = 0;      // false when the copy cannot be made
  virtual void RestoreScreen() = 0;   // the saved screen back, copy released
  virtual void SaveCursor() = 0;
  virtual void RestoreCursor() = 0;   // shape, then position
  virtual void ClearScreen() = 0;     // cursor to the top-left corner
  virtual void WriteLine(std::string_view text) = 0;  // the standard output text file

  // Keys and mouse.
  virtual bool KeyPressed() = 0;
  // Waits for the next key-or-button word. Without a person (input ended) a
  // wait ends as if Esc had been pressed.
  virtual std::uint16_t ReadKeyWord() = 0;
  virtual void DiscardMouseEvents() = 0;
  virtual void Idle() = 0;  // yields between polls

  // Sound and delay.
  virtual void Sound(unsigned frequency_hz) = 0;
  virtual void NoSound() = 0;
  virtual void Delay(unsigned milliseconds) = 0;

  // Video services of the graphics layer.
  virtual std::uint8_t DisplayClass() = 0;   // 0 Monochrome .. 5 Pgc
  virtual std::uint8_t HerculesType() = 0;   // 1, 2 or 3 on a Monochrome display; 0 on an MDA
  virtual std::uint16_t CurrentModeWord() = 0;  // BIOS mode, plus 100h for the 8 x 8 font
  virtual void ReinitialiseScreen() = 0;
  virtual void TextMode(std::uint16_t mode_word) = 0;
  virtual void HerculesGraphics() = 0;
  virtual void HerculesText() = 0;

  // Told once when the viewer starts waiting for the user, so that what the
  // monitor shows is presented whole.
  virtual void PictureComplete() = 0;

  // The picture could not be put where it goes (a PNG file that could not be
  // written); the reason has been reported.
  virtual bool OutputFailed() { return false; }
};

// The kit for this run: the presenter named by GIFVIEW_OUTPUT on `machine`.
// Returns nullptr with one line in `error` when that output cannot be used.
std::unique_ptr<ScreenKit> CreateScreenKit(pc::Machine& machine, std::string* error);

}  // namespace screen
