#include "platform/pc/ati.h"

#include "platform/pc/vga.h"

namespace pc {

namespace {
// On the real card 65h (1024 x 768 x 16) packs two pixels per byte, and the
// ATI BIOS has no write-dot in its extended modes. The viewer writes these
// modes through the BIOS write-dot, so here 65h is a planar mode that the
// BIOS write-dot serves; the picture comes out the same.
constexpr ChipModeEntry kModes[] = {
    {0x61, 640, 400, 256}, {0x62, 640, 480, 256}, {0x54, 800, 600, 16}, {0x63, 800, 600, 256}, {0x65, 1024, 768, 16}};
constexpr std::uint16_t kIndexPort = 0x1CE, kDataPort = 0x1CF;
constexpr std::uint8_t kBank = 0xB2, kMiscellaneous = 0xBE;
constexpr std::uint8_t kSeparateBanks = 0x08;  // BEh bit 3
}  // namespace

bool Ati::In8(Vga&, std::uint16_t port, std::uint8_t& value) {
  if (port == kIndexPort) {
    value = index_;
    return true;
  }
  if (port == kDataPort) {
    value = extended_[index_];
    return true;
  }
  return false;
}

bool Ati::Out8(Vga& vga, std::uint16_t port, std::uint8_t value) {
  if (port == kIndexPort) {
    index_ = value;
    return true;
  }
  if (port == kDataPort) {
    extended_[index_] = value;
    if (index_ == kBank || index_ == kMiscellaneous) ApplyBanks(vga);
    return true;
  }
  return false;
}

void Ati::ApplyBanks(Vga& vga) const {
  const std::uint8_t b2 = extended_[kBank];
  const std::uint32_t write_bank = (b2 >> 1) & 0x0F;
  const std::uint32_t read_bank =
      (extended_[kMiscellaneous] & kSeparateBanks) ? (((b2 & 1) << 3) | ((b2 >> 5) & 7)) : write_bank;
  vga.SetBanks(read_bank * 0x10000u, write_bank * 0x10000u);
}

std::optional<VideoMode> Ati::ExtendedMode(std::uint16_t number) const { return FindChipMode(kModes, number); }

void Ati::AfterModeSet(Vga& vga) {
  extended_[kBank] = 0;
  extended_[kMiscellaneous] &= static_cast<std::uint8_t>(~kSeparateBanks);  // single-bank mode
  ApplyBanks(vga);
}

void Ati::PrepareRom(SystemMemory& memory) {
  const std::uint8_t port[2] = {kIndexPort & 0xFF, kIndexPort >> 8};
  memory.PutRom(0x10, port, 2);
  memory.PutRom(0x31, "761295520", 9);
  memory.PutRom(0x40, "31", 2);  // VGA Wonder
  memory.PutRom(0x43, "3", 1);   // 28800
}

}  // namespace pc
