/*
 * Adds the Video Seven extensions to an emulated VGA: a lock on the sequencer registers from 80h
 * up, 64K bank switching and the AH=6Fh BIOS calls. Bank bits arrive by two paths, the port write
 * in Out8 and the register write in WriteRegister, and both end in ApplyBanks, which rebuilds the
 * read and write offsets from the stored state. AfterModeSet puts that state back to bank 0 and
 * turns paging on or off to suit the new mode.
 */
#include "platform/pc/video_seven.h"

#include "platform/pc/vga.h"

namespace pc {

namespace {
constexpr ChipModeEntry kModes[] = {
    {0x66, 640, 400, 256}, {0x67, 640, 480, 256}, {0x62, 800, 600, 16}, {0x69, 800, 600, 256}, {0x65, 1024, 768, 16}};
constexpr std::uint8_t kExtensionControl = 0x06;
constexpr std::uint8_t kCa1 = 0x0B;  // a two-bit pin register, never a Trident version
constexpr std::uint8_t kBankSelect = 0xF6, kPageSelect = 0xF9, kCompatibility = 0xFC;
constexpr std::uint8_t kPaging256 = 0x04;  // SR FCh: 256-colour paging through the bank bits
}  // namespace

bool VideoSeven::Out8(Vga& vga, std::uint16_t port, std::uint8_t value) {
  if (port != 0x3C2) return false;
  vga.set_misc_output(value);
  ApplyBanks(vga);
  return true;
}

bool VideoSeven::ReadRegister(Vga&, RegisterGroup group, std::uint8_t index, std::uint8_t& value) {
  if (group != RegisterGroup::kSequencer) return false;
  if (index == kExtensionControl) {
    value = extensions_enabled_ ? 0x01 : 0x00;
    return true;
  }
  if (index == kCa1) {
    value = 0x00;
    return true;
  }
  if (index >= 0x80) {
    value = extensions_enabled_ ? Extended(index) : 0x00;
    return true;
  }
  return false;
}

bool VideoSeven::WriteRegister(Vga& vga, RegisterGroup group, std::uint8_t index, std::uint8_t value) {
  if (group != RegisterGroup::kSequencer) return false;
  if (index == kExtensionControl) {
    if (value == 0xEA) extensions_enabled_ = true;
    if (value == 0xAE) extensions_enabled_ = false;
    return true;
  }
  if (index == kCa1) return true;
  if (index >= 0x80) {
    // While locked, the write is dropped but still claimed, so the stored bank bits keep their
    // values.
    if (extensions_enabled_) {
      Extended(index) = value;
      ApplyBanks(vga);
    }
    return true;
  }
  return false;
}

void VideoSeven::ApplyBanks(Vga& vga) const {
  if (!(Extended(kCompatibility) & kPaging256)) {
    vga.SetBanks(0, 0);
    return;
  }
  const std::uint32_t low = (Extended(kPageSelect) & 1) | (((vga.misc_output() >> 5) & 1) << 1);
  // The write bank takes SR F6h bits 0-1 and the read bank bits 2-3; both share the low two bits.
  // With F9h = 1, Miscellaneous Output bit 5 set and F6h = 06h, low is 3, the write bank 11
  // (B0000h) and the read bank 7 (70000h).
  const std::uint32_t write_bank = low | ((Extended(kBankSelect) & 0x03) << 2);
  const std::uint32_t read_bank = low | (((Extended(kBankSelect) >> 2) & 0x03) << 2);
  vga.SetBanks(read_bank * 0x10000u, write_bank * 0x10000u);
}

bool VideoSeven::Bios(Vga& vga, Registers& r) {
  if (r.ah() != 0x6F) return false;
  switch (r.al()) {
    case 0x00:  // installation check
      r.bx = 0x5637;  // "V7"
      return true;
    case 0x04:  // current mode
      r.set_al(extended_mode_ ? extended_mode_ : vga.system_memory().Bda8(bda::kVideoMode));
      r.bx = vga.mode().width;
      r.cx = vga.mode().height;
      return true;
    case 0x05: {  // set a standard or extended mode, BL = mode
      if (auto mode = FindChipMode(kModes, r.bl())) {
        vga.SetMode(*mode, false);
        // Stored after SetMode because AfterModeSet zeroes the field.
        extended_mode_ = r.bl();
        ApplyBanks(vga);
      } else if (r.bl() <= 0x13) {
        // Works on a copy, so the caller's registers stay as they were; AX = BL leaves AH at 0,
        // the BIOS set-mode function.
        Registers standard = r;
        standard.ax = r.bl();
        vga.VideoBios(standard);
      }
      return true;
    }
    case 0x07:  // memory configuration
      r.set_al(0x6F);
      r.set_ah(0x84);  // video RAM, four 256K blocks
      r.bx = 0x7760;   // HT216
      r.cx = 0;
      return true;
    default:
      return true;
  }
}

void VideoSeven::AfterModeSet(Vga& vga) {
  extended_mode_ = 0;
  Extended(kPageSelect) = 0;
  Extended(kBankSelect) = 0;
  // Mode 13h is also kLinear256, so the number test keeps it unpaged.
  const bool paged = vga.mode().layout == Layout::kLinear256 && vga.mode().number > 0x13;
  Extended(kCompatibility) = paged ? kPaging256 : 0x00;
  // Miscellaneous Output bit 5 is bank bit 1 in the paged modes: bank 0.
  if (paged) vga.set_misc_output(vga.misc_output() & 0xDF);
  ApplyBanks(vga);
}

}  // namespace pc
