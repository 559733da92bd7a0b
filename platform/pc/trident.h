#pragma once

// Trident TVGA 8900: the version register SR0Bh (a read selects the "new
// mode" register set, a write the "old mode" one) and the new-mode bank
// register SR0Eh, whose bit 1 is inverted on write.

#include <cstdint>

#include "platform/pc/svga_chip.h"

namespace pc {

class Trident : public SvgaChip {
 public:
  // 03h: 8900B, 04h: 8900C.
  explicit Trident(std::uint8_t version = 0x04) : version_(version) {}

  bool ReadRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t& value) override;
  bool WriteRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t value) override;
  std::optional<VideoMode> ExtendedMode(std::uint16_t number) const override;
  void AfterModeSet(Vga& vga) override;

  bool new_mode() const { return new_mode_; }
  std::uint8_t bank() const { return bank_; }

 private:
  std::uint8_t version_;
  bool new_mode_ = false;
  std::uint8_t bank_ = 0;  // new-mode SR0Eh: the 64K bank
  std::uint8_t old_mode_control2_ = 0;  // old-mode SR0Eh (128K paging; the BIOS modes do not use it)
  std::uint8_t mode_control1_new_ = 0, mode_control1_old_ = 0;  // SR0Dh in each set
};

}  // namespace pc
