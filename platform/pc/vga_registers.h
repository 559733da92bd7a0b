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
  // Bit p moved to bit 8p (the four shifted copies do not overlap), then
  // widened to the byte.
  return (((nibble & 0x0Fu) * 0x00204081u) & 0x01010101u) * 0xFFu;
}
static_assert(Expand(0x0) == 0 && Expand(0x1) == 0xFF && Expand(0x6) == 0x00FFFF00u && Expand(0xF) == 0xFFFFFFFFu &&
              Expand(0xA) == 0xFF00FF00u && Expand(0x13) == 0x0000FFFFu);

// Expand of each nibble, for the write path's byte loop.
inline constexpr std::array<std::uint32_t, 16> kExpandedNibbles = [] {
  std::array<std::uint32_t, 16> table{};
  for (std::uint8_t nibble = 0; nibble < 16; ++nibble) table[nibble] = Expand(nibble);
  return table;
}();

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
    switch (write_mode * 4 + function) {
#define PC_PLANAR_CELL(mode, logic) \
  case mode * 4 + logic: return CellWith<mode, logic>(cell, latch, value, bit_mask, mask_planes);
#define PC_PLANAR_CELLS(mode) PC_PLANAR_CELL(mode, 0) PC_PLANAR_CELL(mode, 1) PC_PLANAR_CELL(mode, 2) PC_PLANAR_CELL(mode, 3)
      PC_PLANAR_CELLS(0) PC_PLANAR_CELLS(1) PC_PLANAR_CELLS(2) PC_PLANAR_CELLS(3)
#undef PC_PLANAR_CELLS
#undef PC_PLANAR_CELL
      default: return cell;
    }
  }
  // The same for the write mode and logic function given at compile time.
  template <int kWriteMode, int kFunction>
  std::uint32_t CellWith(std::uint32_t cell, std::uint32_t latch, std::uint8_t value, std::uint8_t bit_mask,
                         std::uint32_t mask_planes) const {
    std::uint32_t mask = mask_planes;
    std::uint32_t data = 0;
    int logic = kFunction;
    if constexpr (kWriteMode == 0) {
      data = RotateRight(value, rotate) * 0x01010101u;
      data = (data & ~enable) | (set_reset & enable);
    } else if constexpr (kWriteMode == 1) {  // the latches as they are
      data = latch;
      logic = 0;
      mask = 0xFFFFFFFFu;
    } else if constexpr (kWriteMode == 2) {
      data = kExpandedNibbles[value & 0x0F];
    } else {  // write mode 3
      mask = (RotateRight(value, rotate) & bit_mask) * 0x01010101u;
      data = set_reset;
    }
    if (logic == 1) data &= latch;
    if (logic == 2) data |= latch;
    if (logic == 3) data ^= latch;
    data = (data & mask) | (latch & ~mask);
    return (cell & ~planes) | (data & planes);
  }
};

}  // namespace pc::vga_registers
