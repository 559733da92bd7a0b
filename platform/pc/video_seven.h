#pragma once

// Video Seven VRAM / HT216: extensions opened through SR06h, extended
// sequencer registers 80h-FFh, the BIOS at INT 10h AH=6Fh, and a bank number
// spread over SR F9h bit 0, Miscellaneous Output bit 5 and SR F6h.

#include <array>
#include <cstdint>

#include "platform/pc/svga_chip.h"

namespace pc {

class VideoSeven : public SvgaChip {
 public:
  bool Out8(Vga& vga, std::uint16_t port, std::uint8_t value) override;
  bool ReadRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t& value) override;
  bool WriteRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t value) override;
  bool Bios(Vga& vga, Registers& registers) override;
  void AfterModeSet(Vga& vga) override;

  bool extensions_enabled() const { return extensions_enabled_; }

 private:
  std::uint8_t& Extended(std::uint8_t index) { return extended_[index - 0x80]; }
  std::uint8_t Extended(std::uint8_t index) const { return extended_[index - 0x80]; }
  void ApplyBanks(Vga& vga) const;

  bool extensions_enabled_ = false;
  std::array<std::uint8_t, 0x80> extended_{};
  std::uint8_t extended_mode_ = 0;  // the mode 6F05h set (0 for a standard mode)
};

}  // namespace pc
