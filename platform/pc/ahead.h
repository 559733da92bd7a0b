#pragma once

// Ahead Systems V5000 (versions A and B): extended graphics registers
// enabled by GR0Fh bit 5 (whose low bits read the chip version) and the bank
// register GR0Dh.

#include <cstdint>

#include "platform/pc/svga_chip.h"

namespace pc {

class Ahead : public SvgaChip {
 public:
  explicit Ahead(bool version_b) : version_(version_b ? 1 : 0) {}

  bool ReadRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t& value) override;
  bool WriteRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t value) override;
  std::optional<VideoMode> ExtendedMode(std::uint16_t number) const override;
  void AfterModeSet(Vga& vga) override;
  void PrepareRom(SystemMemory& memory) override;

 private:
  bool enabled() const { return enable_ & 0x20; }
  void ApplyBanks(Vga& vga) const;
  std::uint8_t version_;
  std::uint8_t enable_ = 0x00;  // GR0Fh bits 4-7
  std::uint8_t extended_[6] = {};  // GR0Ah-GR0Eh
};

}  // namespace pc
