#pragma once

// Everex boards: the Everex BIOS (INT 10h AX=7000h identification, AX=0070h
// extended mode set) with Everex's own two-bit bank switch (SR08h bit 7 and
// Miscellaneous Output bit 5), and an Everex board built on a Trident chip.

#include <cstdint>

#include "platform/pc/svga_chip.h"
#include "platform/pc/trident.h"

namespace pc {

// Fills the registers the Everex identification call returns.
void EverexIdentify(Registers& registers, std::uint16_t board_and_revision);

class Everex : public SvgaChip {
 public:
  static constexpr std::uint16_t kBoard = 0x6000;  // board 600h, revision 0

  bool Out8(Vga& vga, std::uint16_t port, std::uint8_t value) override;
  bool ReadRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t& value) override;
  bool WriteRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t value) override;
  bool Bios(Vga& vga, Registers& registers) override;
  void AfterModeSet(Vga& vga) override;
  std::uint32_t MemoryBytes() const override { return 512u << 10; }

 private:
  void ApplyBanks(Vga& vga) const;
  std::uint8_t sr08_ = 0;
};

// An Everex board with a Trident chip (board 678h): the Everex BIOS answers
// the identification call, the Trident chip does the rest.
class EverexTrident : public Trident {
 public:
  static constexpr std::uint16_t kBoard = 0x6780;
  bool Bios(Vga& vga, Registers& registers) override;
};

}  // namespace pc
