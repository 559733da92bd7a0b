#pragma once

// A VESA BIOS extension (VBE 1.2) on a VGA: INT 10h AX=4F00h-4F05h, a mode
// list in the video ROM, and window A at A000h positioned in granularity
// units.

#include <cstdint>
#include <vector>

#include "platform/pc/svga_chip.h"

namespace pc {

class VesaBios : public SvgaChip {
 public:
  // `modes`: the VESA modes the BIOS lists (of 100h-105h); `granularity_kb`
  // divides 64.
  VesaBios(std::vector<std::uint16_t> modes, int granularity_kb);

  bool Bios(Vga& vga, Registers& registers) override;
  void AfterModeSet(Vga& vga) override;
  void PrepareRom(SystemMemory& memory) override;

  static constexpr std::uint16_t kModeListOffset = 0x0200;
  static constexpr std::uint16_t kOemNameOffset = 0x0180;
  static constexpr std::uint16_t kWindowFunctionOffset = 0x0300;

 private:
  bool Listed(std::uint16_t mode) const;
  void ApplyWindow(Vga& vga) const;

  std::vector<std::uint16_t> modes_;
  std::uint16_t granularity_kb_;
  std::uint16_t window_position_ = 0;  // window A, in granularity units
  std::uint16_t current_vesa_mode_ = 0;
};

}  // namespace pc
