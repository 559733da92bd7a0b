/*
 * Emulates the TVGA 8900's paged sequencer registers and turns bank writes into 64K offsets for
 * the adapter. One flag, new_mode_, changes when the version register is accessed and decides
 * which copy of the two mode control registers an access reaches, so a program must read the
 * version before it can switch banks. A mode set returns the bank to 0 but leaves the flag alone.
 */
#include "platform/pc/trident.h"

#include "platform/pc/vga.h"

namespace pc {

namespace {
// The 8900's BIOS numbers 1024 x 768 x 256 as 62h (60h is a 4-colour mode);
// the viewer's table uses 60h, so this chip takes 60h for that mode, and
// 62h as well.
constexpr ChipModeEntry kModes[] = {{0x5C, 640, 400, 256}, {0x5D, 640, 480, 256}, {0x5B, 800, 600, 16},
                                    {0x5E, 800, 600, 256}, {0x5F, 1024, 768, 16}, {0x60, 1024, 768, 256},
                                    {0x62, 1024, 768, 256}};
constexpr std::uint8_t kVersion = 0x0B, kModeControl1 = 0x0D, kModeControl2 = 0x0E;
}  // namespace

bool Trident::ReadRegister(Vga&, RegisterGroup group, std::uint8_t index, std::uint8_t& value) {
  if (group != RegisterGroup::kSequencer) return false;
  switch (index) {
    case kVersion:
      // The read itself has this side effect.
      new_mode_ = true;
      value = version_;
      return true;
    case kModeControl1:
      value = new_mode_ ? mode_control1_new_ : mode_control1_old_;
      return true;
    case kModeControl2:
      value = new_mode_ ? bank_ : old_mode_control2_;
      return true;
    default:
      return false;
  }
}

bool Trident::WriteRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t value) {
  if (group != RegisterGroup::kSequencer) return false;
  switch (index) {
    case kVersion:
      // The written value is dropped; the access alone selects the old set.
      new_mode_ = false;
      return true;
    case kModeControl1:
      (new_mode_ ? mode_control1_new_ : mode_control1_old_) = value;
      return true;
    case kModeControl2:
      if (new_mode_) {
        // Writing 03h gives 03h ^ 02h = bank 1, so both bases become 10000h; writing 02h selects
        // bank 0. A later read returns the bank without the inversion.
        bank_ = (value ^ 0x02) & 0x0F;
        vga.SetBanks(bank_ * 0x10000u, bank_ * 0x10000u);
      } else {
        old_mode_control2_ = value;
      }
      return true;
    default:
      return false;
  }
}

std::optional<VideoMode> Trident::ExtendedMode(std::uint16_t number) const { return FindChipMode(kModes, number); }

void Trident::AfterModeSet(Vga& vga) {
  bank_ = 0;
  vga.SetBanks(0, 0);
}

}  // namespace pc
