#pragma once

// A display mode as the BIOS sets it: how video memory is laid out and how
// big the picture is.

#include <cstdint>

namespace pc {

enum class Layout : std::uint8_t {
  kText,       // character and attribute bytes
  kCga4,       // 2 bits per pixel, two interleaved 8K banks at B800h
  kCga2,       // 1 bit per pixel, same interleave
  kPlanar,     // four bit planes, 8 pixels per byte
  kLinear256,  // one byte per pixel (mode 13h and the banked super-VGA modes)
};

struct VideoMode {
  std::uint16_t number = 3;  // BIOS (or chip, or VESA) mode number
  Layout layout = Layout::kText;
  std::uint16_t width = 640;   // pixels; for text modes the dots of the screen
  std::uint16_t height = 400;  // lines
  std::uint8_t columns = 80;   // text columns
  std::uint8_t rows = 25;      // text rows
  std::uint8_t char_height = 16;
  bool mono = false;       // monochrome mode: ports at 3Bxh, text at B000h
  bool lines200 = false;   // 200-line timing (how an EGA monitor reads colours)

  std::uint32_t BytesPerRow() const {
    switch (layout) {
      case Layout::kPlanar: return width / 8u;
      case Layout::kLinear256: return width;
      case Layout::kText: return columns * 2u;
      default: return 80;
    }
  }
  bool Graphics() const { return layout != Layout::kText; }
};

}  // namespace pc
