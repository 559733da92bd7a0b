#pragma once

// Paradise (Western Digital) PVGA1A: the PR0A-PR5 registers at GR09h-GR0Fh,
// unlocked by writing 05h to GR0Fh, with PR0A adding 4K units to every CPU
// address.

#include <cstdint>

#include "platform/pc/svga_chip.h"

namespace pc {

class Paradise : public SvgaChip {
 public:
  bool ReadRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t& value) override;
  bool WriteRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t value) override;
  bool Bios(Vga& vga, Registers& registers) override;
  std::optional<VideoMode> ExtendedMode(std::uint16_t number) const override;
  void AfterModeSet(Vga& vga) override;
  void PrepareRom(SystemMemory& memory) override;
  std::uint32_t MemoryBytes() const override { return 512u << 10; }

  bool unlocked() const { return (pr5_ & 0x07) == 0x05; }

 private:
  void ApplyBanks(Vga& vga) const;
  // GR09h PR0A, GR0Ah PR0B, GR0Bh PR1, GR0Ch PR2, GR0Dh PR3, GR0Eh PR4.
  std::uint8_t pr_[6] = {0, 0, 0x80, 0, 0, 0};
  std::uint8_t pr5_ = 0x00;
};

}  // namespace pc
