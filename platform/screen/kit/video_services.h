#pragma once

// The video services the kit offers the graphics layer, answered through the
// emulated machine's BIOS and ports: the display class, the Hercules
// sub-type, the mode word, the text-mode call and the Hercules switching.

#include <cstdint>
#include <optional>

#include "platform/pc/machine.h"
#include "platform/screen/kit/screen_kit.h"

namespace screen {

class VideoServices {
 public:
  explicit VideoServices(pc::Machine& machine) : machine_(machine) {}

  // Found once, on first use, as the BIOS and the status port report them.
  screen::DisplayClass DisplayClass();
  screen::HerculesType HerculesType();

  // The BIOS mode, plus 100h when the text screen uses the 8 x 8 font.
  std::uint16_t CurrentModeWord();
  // Sets the BIOS mode of the low byte, and loads the 8 x 8 font for 100h.
  void TextMode(std::uint16_t mode_word);

  // The Hercules card to graphics (page 0) and back to text, through the
  // configuration, mode control and CRT controller ports. (The InColor
  // exception register is the graphics layer's to set around these.)
  void HerculesGraphics();
  void HerculesText();

 private:
  screen::DisplayClass FindDisplayClass();
  screen::HerculesType FindHerculesType();

  pc::Machine& machine_;
  std::optional<screen::DisplayClass> display_class_;
  std::optional<screen::HerculesType> hercules_type_;
};

}  // namespace screen
