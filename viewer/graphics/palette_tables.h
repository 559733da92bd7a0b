#pragma once

// The palette tables the colour reduction fills and the graphics layer loads.

#include <array>
#include <cstdint>

namespace gifview {

// Palette register values after a BIOS mode set of the 350/480-line modes,
// with the overscan register last.
constexpr std::array<std::uint8_t, 17> kDefaultPaletteRegisters = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
    0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};

struct PaletteTables {
  PaletteTables() {
    for (int i = 0; i < 256; ++i) register_of_index[i] = static_cast<std::uint8_t>(i & 0x0F);
  }
  std::array<std::uint8_t, 256 * 3> dac_table{};  // red, green, blue; 6 bits each
  std::array<std::uint8_t, 17> palette_registers = kDefaultPaletteRegisters;
  // In the 16-colour modes, the palette register (0..15) that shows each
  // colour index. The identity (low four bits) unless the table in force has
  // more than 16 colours.
  std::array<std::uint8_t, 256> register_of_index{};
  // A colour table has been reduced into these tables; without one the
  // mode's own palette after its mode set is kept.
  bool prepared = false;
};

}  // namespace gifview
