#pragma once

// Tseng Labs ET3000 and ET4000: the segment select register at 3CDh, and on
// the ET4000 the CRTC register 33h and the extension key (3BFh, 3D8h).

#include <cstdint>

#include "platform/pc/svga_chip.h"

namespace pc {

class Et3000 : public SvgaChip {
 public:
  bool In8(Vga& vga, std::uint16_t port, std::uint8_t& value) override;
  bool Out8(Vga& vga, std::uint16_t port, std::uint8_t value) override;
  std::optional<VideoMode> ExtendedMode(std::uint16_t number) const override;
  void AfterModeSet(Vga& vga) override;
  std::uint32_t MemoryBytes() const override { return 512u << 10; }

 private:
  void ApplyBanks(Vga& vga) const;
  // Bits 0-2 write bank, 3-5 read bank, 6-7 segment size; all eight bits read back.
  std::uint8_t segment_select_ = 0x40;
};

class Et4000 : public SvgaChip {
 public:
  bool In8(Vga& vga, std::uint16_t port, std::uint8_t& value) override;
  bool Out8(Vga& vga, std::uint16_t port, std::uint8_t value) override;
  bool ReadRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t& value) override;
  bool WriteRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t value) override;
  std::optional<VideoMode> ExtendedMode(std::uint16_t number) const override;
  void AfterModeSet(Vga& vga) override;

 private:
  void ApplyBanks(Vga& vga) const;
  std::uint8_t segment_select_ = 0x00;  // bits 0-3 write bank, 4-7 read bank
  std::uint8_t crtc33_ = 0x00;          // extended start address: bits 0-3 only
  std::uint8_t hercules_compatibility_ = 0x00;  // the last byte written to 3BFh
  bool unlocked_ = false;
};

}  // namespace pc
