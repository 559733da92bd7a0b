#pragma once

// Chips and Technologies 82c452: setup mode through port 46E8h, the global
// enable at port 103h, extension registers XR00h-XR7Fh at 3D6h/3D7h (or
// 3B6h/3B7h), and the bank register XR10h in 16K units.

#include <array>
#include <cstdint>

#include "platform/pc/svga_chip.h"

namespace pc {

class ChipsTechnologies : public SvgaChip {
 public:
  bool In8(Vga& vga, std::uint16_t port, std::uint8_t& value) override;
  bool Out8(Vga& vga, std::uint16_t port, std::uint8_t value) override;
  bool Bios(Vga& vga, Registers& registers) override;
  std::optional<VideoMode> ExtendedMode(std::uint16_t number) const override;
  void AfterModeSet(Vga& vga) override;
  std::uint32_t MemoryBytes() const override { return 512u << 10; }

  std::uint8_t extension(std::uint8_t index) const { return extensions_[index & 0x7F]; }

 private:
  bool ExtensionPorts(std::uint16_t port) const;
  void ApplyBanks(Vga& vga) const;
  bool setup_ = false;
  std::uint8_t global_enable_ = 0x80;  // port 103h: bit 7 extensions on, bit 6 at 3B6h
  std::uint8_t index_ = 0;
  std::array<std::uint8_t, 0x80> extensions_{};
};

}  // namespace pc
