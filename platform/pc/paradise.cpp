#include "platform/pc/paradise.h"

#include "platform/pc/vga.h"

namespace pc {

namespace {
// The PVGA1A itself stops at 800 x 600 x 16; 5Dh (1024 x 768 x 16) comes
// from the later WD90C00 and is offered here because the viewer's table
// asks for it.
constexpr ChipModeEntry kModes[] = {
    {0x5E, 640, 400, 256}, {0x5F, 640, 480, 256}, {0x58, 800, 600, 16}, {0x5D, 1024, 768, 16}};
constexpr std::uint8_t kFirst = 0x09, kLock = 0x0F;
// GR0Fh bits 3 and 5-7 read the configuration switches: a multisync display.
constexpr std::uint8_t kSwitches = 0x80;
constexpr std::uint8_t kPr0A = 0, kPr1 = 2;
}  // namespace

bool Paradise::ReadRegister(Vga&, RegisterGroup group, std::uint8_t index, std::uint8_t& value) {
  if (group != RegisterGroup::kGraphics) return false;
  if (index == kLock) {
    value = static_cast<std::uint8_t>((pr5_ & 0x17) | kSwitches);
    return true;
  }
  if (index >= kFirst && index < kLock) {
    value = unlocked() ? pr_[index - kFirst] : 0x00;
    return true;
  }
  return false;
}

bool Paradise::WriteRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t value) {
  if (group != RegisterGroup::kGraphics) return false;
  if (index == kLock) {
    pr5_ = value;
    return true;
  }
  if (index >= kFirst && index < kLock) {
    if (unlocked()) {  // writes while locked are dropped
      pr_[index - kFirst] = value;
      ApplyBanks(vga);
    }
    return true;
  }
  return false;
}

void Paradise::ApplyBanks(Vga& vga) const {
  // PR0A (7 bits, 4K units) is added to CPU address bits 12-18 for reads and
  // writes. TODO: the second window (PR0B, enabled by PR1 bit 3) is not
  // modelled; no BIOS mode enables it.
  const std::uint32_t base = (pr_[kPr0A] & 0x7F) * 0x1000u;
  vga.SetBanks(base, base);
}

bool Paradise::Bios(Vga& vga, Registers& r) {
  if (r.ax == 0x007F) {  // extended function: answers with BH = 7Fh
    r.set_bh(0x7F);
    r.set_ch(0x08);  // 512K in 64K units
    return true;
  }
  if (r.ax == 0x6E00) {
    r.bx = 0x5744;  // "WD"
    return true;
  }
  (void)vga;
  return false;
}

std::optional<VideoMode> Paradise::ExtendedMode(std::uint16_t number) const { return FindChipMode(kModes, number); }

void Paradise::AfterModeSet(Vga& vga) {
  pr_[kPr0A] = 0;
  pr_[1] = 0;
  pr_[kPr1] = 0x80;  // 512K, single window
  ApplyBanks(vga);
}

void Paradise::PrepareRom(SystemMemory& memory) { memory.PutRom(0x7D, "VGA=", 4); }

}  // namespace pc
