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
#include "platform/screen/kit/text_screen.h"

namespace screen {

// Key-or-button words: a character in the low byte, or a click in the high
// byte with a zero low byte.
constexpr std::uint16_t kLeftClick = 0xEF00;
constexpr std::uint16_t kRightClick = 0xEE00;
constexpr std::uint16_t kBothClick = 0xED00;
constexpr std::uint16_t kEnterKey = 13;
constexpr std::uint16_t kEscKey = 27;

// Buttons held at a click, as the kit's mouse state counts them.
constexpr unsigned kLeftButtonBit = 1;
constexpr unsigned kRightButtonBit = 2;
constexpr unsigned kMiddleButtonBit = 4;
// The click word for the buttons held (kLeftButtonBit | ...): the high byte
// counts down from F0h, so left is EFh, right EEh, both EDh, and ECh to E9h
// involve the middle button.
constexpr std::uint16_t ClickWord(unsigned buttons_held) {
  return static_cast<std::uint16_t>((0xF0 - (buttons_held & 7)) << 8);
}
constexpr bool IsClickWord(std::uint16_t word) {
  return (word & 0xFF) == 0 && word >= ClickWord(7) && word <= ClickWord(kLeftButtonBit);
}
static_assert(ClickWord(kLeftButtonBit) == kLeftClick && ClickWord(kRightButtonBit) == kRightClick &&
              ClickWord(kLeftButtonBit | kRightButtonBit) == kBothClick);

// The adapter class the kit reports (an 8-bit value).
enum class DisplayClass : std::uint8_t {
  kMonochrome = 0,  // MDA or Hercules
  kCga = 1,
  kMcga = 2,
  kEga = 3,
  kVga = 4,
  kPgc = 5,
};
using enum DisplayClass;

// The Hercules sub-type on a Monochrome display; kNoHercules for a card
// whose vertical retrace bit never moves (an MDA).
enum class HerculesType : std::uint8_t {
  kNoHercules = 0,
  kHerculesGraphicsCard = 1,
  kHerculesPlus = 2,
  kHerculesInColor = 3,
};
using enum HerculesType;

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
  virtual screen::DisplayClass DisplayClass() = 0;
  virtual screen::HerculesType HerculesType() = 0;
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

// A setting as the user gave it: its name, for messages, and its value.
struct Setting {
  std::string name;
  std::string value;  // empty when not given
};

struct KitOptions {
  // Where the picture goes: auto (or empty), terminal, window, none, or a
  // file name ending in .png; the words in any letter case.
  Setting output;
  // The terminal's picture form: kitty, sixel, symbols or blocks in any
  // letter case; empty to find it out.
  Setting terminal;
  std::string window_title;
  // Lines of text for standard output when there is no terminal screen.
  LineWriter write_line;
  // The phosphor of a monochrome monitor: white, green or amber in any
  // letter case; empty for white. Only a board that drives a monochrome
  // monitor (`monochrome_monitor`) shows it.
  Setting monitor{};
  bool monochrome_monitor = false;
};

// The kit for this run on `machine`. Returns nullptr with one line in
// `error` when a setting is wrong or the output cannot be used.
std::unique_ptr<ScreenKit> CreateScreenKit(pc::Machine& machine, const KitOptions& options, std::string* error);

}  // namespace screen
