#pragma once

// The fixed colour tables of the PC display adapters: the 16 CGA colours,
// the 64-colour EGA palette, and the tables a VGA BIOS loads into its DAC.

#include <array>
#include <cstdint>

namespace pc {

struct Rgb6 {
  std::uint8_t red = 0, green = 0, blue = 0;  // 0..3Fh each
};

// A 6-bit DAC level shown as 8 bits: 15h -> 55h, 2Ah -> AAh, 3Fh -> FFh.
constexpr std::uint8_t Widen6(std::uint8_t v) {
  return static_cast<std::uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4));
}

// CGA colour 0..15 (colour 6 is brown).
Rgb6 CgaColour(int index);
// A 6-bit EGA palette value read as rgbRGB (350-line monitor).
Rgb6 EgaColour64(std::uint8_t value);
// A 6-bit EGA palette value read by a 200-line monitor: bit 4 intensity, bits 0-2 colour.
Rgb6 EgaColour200(std::uint8_t value);

using DacTable256 = std::array<Rgb6, 256>;
// What a VGA BIOS loads into the DAC for 200-line modes ("CGA-64" repeated),
// 350/480-line 16-colour modes ("EGA-64" repeated), and 256-colour modes.
const DacTable256& Cga64Dac();
const DacTable256& Ega64Dac();
const DacTable256& Default256Dac();

}  // namespace pc
