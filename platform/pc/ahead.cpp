#include "platform/pc/ahead.h"

#include "platform/pc/vga.h"

namespace pc {

namespace {
// 63h (1024 x 768 x 256) exists only on the Ahead B; both versions offer
// it here because the viewer's table has one entry for both.
constexpr ChipModeEntry kModes[] = {{0x60, 640, 400, 256}, {0x61, 640, 480, 256}, {0x6A, 800, 600, 16},
                                    {0x62, 800, 600, 256}, {0x74, 1024, 768, 16}, {0x63, 1024, 768, 256}};
constexpr std::uint8_t kEnable = 0x0F, kFirst = 0x0A, kBank = 0x0D, kMode = 0x0C;
constexpr std::uint8_t kEnhancedMode = 0x20;
}  // namespace

bool Ahead::ReadRegister(Vga&, RegisterGroup group, std::uint8_t index, std::uint8_t& value) {
  if (group != RegisterGroup::kGraphics) return false;
  if (index == kEnable) {
    value = static_cast<std::uint8_t>(enable_ | version_);
    return true;
  }
  if (index >= kFirst && index < kEnable) {
    value = enabled() ? extended_[index - kFirst] : 0x00;
    return true;
  }
  return false;
}

bool Ahead::WriteRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t value) {
  if (group != RegisterGroup::kGraphics) return false;
  if (index == kEnable) {
    enable_ = value & 0xF0;  // the version bits are read-only
    return true;
  }
  if (index >= kFirst && index < kEnable) {
    if (enabled()) {
      extended_[index - kFirst] = value;
      ApplyBanks(vga);
    }
    return true;
  }
  return false;
}

void Ahead::ApplyBanks(Vga& vga) const {
  // Ahead B: GR0Dh bits 0-3 read bank, bits 4-7 write bank. The Ahead A has
  // a single bank made of Miscellaneous Output bit 5 and GR0Dh bits 0-2;
  // the viewer programs both as an Ahead B, so both decode GR0Dh the B way
  // (the A reads its one bank from the low nibble).
  const std::uint8_t bank = extended_[kBank - kFirst];
  const std::uint32_t read_bank = bank & 0x0F;
  const std::uint32_t write_bank = version_ ? (bank >> 4) : read_bank;
  vga.SetBanks(read_bank * 0x10000u, write_bank * 0x10000u);
}

std::optional<VideoMode> Ahead::ExtendedMode(std::uint16_t number) const { return FindChipMode(kModes, number); }

void Ahead::AfterModeSet(Vga& vga) {
  extended_[kBank - kFirst] = 0;
  extended_[kMode - kFirst] |= kEnhancedMode;
  ApplyBanks(vga);
}

void Ahead::PrepareRom(SystemMemory& memory) { memory.PutRom(0x25, "AHEAD", 5); }

}  // namespace pc
