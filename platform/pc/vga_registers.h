#pragma once

// The standard EGA/VGA register numbers and bit helpers shared by the parts
// of the VGA model (vga.cpp, vga_ports.cpp, vga_memory.cpp, vga_bios.cpp,
// vga_render.cpp).

#include <cstdint>

namespace pc::vga_registers {

// Graphics controller registers.
inline constexpr std::uint8_t kSetReset = 0x00, kEnableSetReset = 0x01, kColourCompare = 0x02,
                              kDataRotate = 0x03, kReadMapSelect = 0x04, kGraphicsMode = 0x05,
                              kMiscellaneous = 0x06, kColourDontCare = 0x07, kBitMask = 0x08;
inline constexpr std::uint8_t kStandardGraphicsCount = 9;
// Sequencer registers.
inline constexpr std::uint8_t kMapMask = 0x02, kMemoryMode = 0x04;
inline constexpr std::uint8_t kStandardSequencerCount = 5;
// Attribute controller registers.
inline constexpr std::uint8_t kModeControl = 0x10, kOverscan = 0x11, kPlaneEnable = 0x12, kColourSelect = 0x14;

// Bit p of `nibble` spread to a whole byte p (plane p).
constexpr std::uint32_t Expand(std::uint8_t nibble) {
  return ((nibble & 1) ? 0x000000FFu : 0) | ((nibble & 2) ? 0x0000FF00u : 0) | ((nibble & 4) ? 0x00FF0000u : 0) |
         ((nibble & 8) ? 0xFF000000u : 0);
}

constexpr std::uint8_t RotateRight(std::uint8_t v, int count) {
  return static_cast<std::uint8_t>((v >> count) | (v << ((8 - count) & 7)));
}

}  // namespace pc::vga_registers
