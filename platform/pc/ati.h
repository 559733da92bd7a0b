#pragma once

// ATI VGA Wonder (28800): extended registers behind index port 1CEh and data
// port 1CFh, bank register B2h, and the "31" mark in the video ROM.

#include <array>
#include <cstdint>

#include "platform/pc/svga_chip.h"

namespace pc {

class Ati : public SvgaChip {
 public:
  bool In8(Vga& vga, std::uint16_t port, std::uint8_t& value) override;
  bool Out8(Vga& vga, std::uint16_t port, std::uint8_t value) override;
  std::optional<VideoMode> ExtendedMode(std::uint16_t number) const override;
  void AfterModeSet(Vga& vga) override;
  void PrepareRom(SystemMemory& memory) override;
  std::uint32_t MemoryBytes() const override { return 512u << 10; }

  std::uint8_t extended(std::uint8_t index) const { return extended_[index]; }

 private:
  void ApplyBanks(Vga& vga) const;
  std::uint8_t index_ = 0;
  std::array<std::uint8_t, 256> extended_{};
};

}  // namespace pc
