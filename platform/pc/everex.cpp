#include "platform/pc/everex.h"

#include "platform/pc/vga.h"

namespace pc {

namespace {
constexpr ChipModeEntry kModes[] = {
    {0x14, 640, 400, 256}, {0x30, 640, 480, 256}, {0x02, 800, 600, 16}, {0x31, 800, 600, 256}, {0x20, 1024, 768, 16}};
constexpr std::uint8_t kExtendedControl = 0x08;
}  // namespace

void EverexIdentify(Registers& r, std::uint16_t board_and_revision) {
  r.set_al(0x70);
  r.set_cl(0x06);  // super VGA monitor
  r.set_ch(0x40);  // 512K
  r.dx = board_and_revision;
  r.di = 0x0200;   // BIOS version 2.00
}

bool Everex::Out8(Vga& vga, std::uint16_t port, std::uint8_t value) {
  if (port != 0x3C2) return false;
  vga.set_misc_output(value);  // Miscellaneous Output bit 5 carries bank bit 1
  ApplyBanks(vga);
  return true;
}

bool Everex::ReadRegister(Vga&, RegisterGroup group, std::uint8_t index, std::uint8_t& value) {
  if (group != RegisterGroup::kSequencer || index != kExtendedControl) return false;
  value = sr08_;
  return true;
}

bool Everex::WriteRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t value) {
  if (group != RegisterGroup::kSequencer || index != kExtendedControl) return false;
  sr08_ = value;
  ApplyBanks(vga);
  return true;
}

void Everex::ApplyBanks(Vga& vga) const {
  // Bank bit 0 is SR08h bit 7; bank bit 1 is the inverse of Miscellaneous
  // Output bit 5. Two bits: only the first 256K can be reached.
  const std::uint32_t bank = ((sr08_ >> 7) & 1) | (((~vga.misc_output() >> 5) & 1) << 1);
  vga.SetBanks(bank * 0x10000u, bank * 0x10000u);
}

bool Everex::Bios(Vga& vga, Registers& r) {
  if (r.ax == 0x7000 && r.bx == 0x0000) {
    EverexIdentify(r, kBoard);
    return true;
  }
  if (r.ax == 0x0070) {  // extended mode set, mode in BL
    if (auto mode = FindChipMode(kModes, r.bl())) vga.SetMode(*mode, false);
    return true;
  }
  return false;
}

void Everex::AfterModeSet(Vga& vga) {
  sr08_ &= 0x7F;
  ApplyBanks(vga);  // the mode set leaves Miscellaneous Output bit 5 set: bank 0
}

bool EverexTrident::Bios(Vga& vga, Registers& r) {
  if (r.ax == 0x7000 && r.bx == 0x0000) {
    EverexIdentify(r, kBoard);
    return true;
  }
  return Trident::Bios(vga, r);
}

}  // namespace pc
