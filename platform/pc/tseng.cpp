/*
 * Maps port and CRTC accesses of the two Tseng chips to bank offsets in the adapter's video
 * memory. A write to 3CDh is stored whole, then ApplyBanks splits it into separate read and write
 * banks of 64K, so a program can copy between banks without rewriting the port. A mode set
 * restores the register's start value through the same path. A handler returns false for an access
 * it does not own.
 */
#include "platform/pc/tseng.h"

#include "platform/pc/vga.h"

namespace pc {

namespace {
constexpr std::uint32_t k64K = 0x10000;
constexpr ChipModeEntry kEt3000Modes[] = {
    {0x2D, 640, 350, 256}, {0x2E, 640, 480, 256}, {0x29, 800, 600, 16}, {0x30, 800, 600, 256}, {0x37, 1024, 768, 16}};
constexpr ChipModeEntry kEt4000Modes[] = {{0x2F, 640, 400, 256}, {0x2E, 640, 480, 256}, {0x29, 800, 600, 16},
                                          {0x30, 800, 600, 256}, {0x37, 1024, 768, 16}, {0x38, 1024, 768, 256}};
constexpr std::uint16_t kSegmentSelect = 0x3CD;
}  // namespace

// ----- ET3000 -----

bool Et3000::In8(Vga&, std::uint16_t port, std::uint8_t& value) {
  if (port != kSegmentSelect) return false;
  value = segment_select_;
  return true;
}

bool Et3000::Out8(Vga& vga, std::uint16_t port, std::uint8_t value) {
  if (port != kSegmentSelect) return false;
  segment_select_ = value;
  ApplyBanks(vga);
  return true;
}

// For 4Ah the low three bits give write bank 2 and the next three read bank 1, so writes start at
// 20000h and reads at 10000h.
void Et3000::ApplyBanks(Vga& vga) const {
  // 64K segments (segment size bits 01); other sizes are not used by the BIOS modes.
  vga.SetBanks(((segment_select_ >> 3) & 7) * k64K, (segment_select_ & 7) * k64K);
}

std::optional<VideoMode> Et3000::ExtendedMode(std::uint16_t number) const { return FindChipMode(kEt3000Modes, number); }

void Et3000::AfterModeSet(Vga& vga) {
  // Segment size bits 01 with both banks 0.
  segment_select_ = 0x40;
  ApplyBanks(vga);
}

// ----- ET4000 -----

bool Et4000::In8(Vga&, std::uint16_t port, std::uint8_t& value) {
  if (port != kSegmentSelect) return false;
  value = segment_select_;
  return true;
}

bool Et4000::Out8(Vga& vga, std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kSegmentSelect:  // works without the key
      segment_select_ = value;
      ApplyBanks(vga);
      return true;
    case 0x3BF:  // Hercules compatibility register: first half of the key
      hercules_compatibility_ = value;
      // Any other value closes the extensions at once, while 03h alone does not open them.
      if (value != 0x03) unlocked_ = false;
      return true;
    case 0x3D8:  // display mode control: 03h at 3BFh then A0h here opens the extensions
      // With misc output bit 0 clear the CRTC sits at the monochrome addresses, and this colour
      // port is left unclaimed.
      if (!(vga.misc_output() & 1)) return false;
      unlocked_ = hercules_compatibility_ == 0x03 && value == 0xA0;
      return true;
    default:
      return false;
  }
}

bool Et4000::ReadRegister(Vga&, RegisterGroup group, std::uint8_t index, std::uint8_t& value) {
  if (group != RegisterGroup::kCrtc || index != 0x33) return false;
  value = crtc33_;
  return true;
}

bool Et4000::WriteRegister(Vga&, RegisterGroup group, std::uint8_t index, std::uint8_t value) {
  if (group != RegisterGroup::kCrtc || index != 0x33) return false;
  // The upper bits are lost: F5h reads back as 05h.
  crtc33_ = value & 0x0F;
  return true;
}

void Et4000::ApplyBanks(Vga& vga) const {
  // Four bits per bank: 21h reads from 20000h and writes to 10000h.
  vga.SetBanks((segment_select_ >> 4) * k64K, (segment_select_ & 0x0F) * k64K);
}

std::optional<VideoMode> Et4000::ExtendedMode(std::uint16_t number) const { return FindChipMode(kEt4000Modes, number); }

void Et4000::AfterModeSet(Vga& vga) {
  segment_select_ = 0;
  crtc33_ = 0;
  ApplyBanks(vga);
}

}  // namespace pc
