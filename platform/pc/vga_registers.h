#pragma once

// The standard EGA/VGA register numbers and bit helpers shared by the parts
// of the VGA model (vga.cpp, vga_ports.cpp, vga_memory.cpp, vga_bios.cpp,
// vga_render.cpp).

#include <array>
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

// The graphics controller's write path, taken in when one of its registers
// changes rather than on every write.
struct PlanarWrite {
  std::uint8_t write_mode = 0, rotate = 0, function = 0;
  std::uint32_t enable = 0, set_reset = 0, planes = 0;
  std::uint8_t bit_mask = 0;
  std::uint32_t bit_mask_planes = 0;  // the bit mask in each plane's byte

  PlanarWrite() = default;
  PlanarWrite(const std::array<std::uint8_t, 16>& graphics, std::uint8_t map_mask)
      : write_mode(graphics[kGraphicsMode] & 3),
        rotate(graphics[kDataRotate] & 7),
        function((graphics[kDataRotate] >> 3) & 3),
        enable(Expand(graphics[kEnableSetReset] & 0x0F)),
        set_reset(Expand(graphics[kSetReset] & 0x0F)),
        planes(Expand(map_mask & 0x0F)) {
    SetBitMask(graphics[kBitMask]);
  }
  void SetBitMask(std::uint8_t mask) {
    bit_mask = mask;
    bit_mask_planes = mask * 0x01010101u;
  }

  // The new content of `cell` when `value` is written with the latches
  // holding `latch`.
  std::uint32_t Cell(std::uint32_t cell, std::uint32_t latch, std::uint8_t value) const {
    return Cell(cell, latch, value, bit_mask, bit_mask_planes);
  }
  // The same with the bit mask given (and `mask_planes`, it in each plane's byte).
  std::uint32_t Cell(std::uint32_t cell, std::uint32_t latch, std::uint8_t value, std::uint8_t bit_mask,
                     std::uint32_t mask_planes) const {
    std::uint32_t mask = mask_planes;
    std::uint32_t data = 0;
    std::uint8_t logic = function;
    switch (write_mode) {
      case 0:
        data = RotateRight(value, rotate) * 0x01010101u;
        data = (data & ~enable) | (set_reset & enable);
        break;
      case 1:  // the latches as they are
        data = latch;
        logic = 0;
        mask = 0xFFFFFFFFu;
        break;
      case 2:
        data = Expand(value & 0x0F);
        break;
      default:  // write mode 3
        mask = (RotateRight(value, rotate) & bit_mask) * 0x01010101u;
        data = set_reset;
        break;
    }
    switch (logic) {
      case 1: data &= latch; break;
      case 2: data |= latch; break;
      case 3: data ^= latch; break;
      default: break;
    }
    data = (data & mask) | (latch & ~mask);
    return (cell & ~planes) | (data & planes);
  }
};

}  // namespace pc::vga_registers
