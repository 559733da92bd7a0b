#include "platform/pc/chips_technologies.h"

#include "platform/pc/vga.h"

namespace pc {

namespace {
// 7Bh (800 x 600 x 256) goes past the 82c452's documented 640 x 480 limit for
// 256 colours; it is offered because the viewer's table asks for it.
constexpr ChipModeEntry kModes[] = {
    {0x78, 640, 400, 256}, {0x79, 640, 480, 256}, {0x70, 800, 600, 16}, {0x7B, 800, 600, 256}, {0x72, 1024, 768, 16}};
constexpr std::uint8_t kMemoryPaging = 0x0B, kBank0 = 0x10;
constexpr std::uint8_t kChipId = 0xA5;
}  // namespace

bool ChipsTechnologies::ExtensionPorts(std::uint16_t port) const {
  if (!(global_enable_ & 0x80)) return false;
  const std::uint16_t base = (global_enable_ & 0x40) ? 0x3B6 : 0x3D6;
  return port == base || port == base + 1;
}

bool ChipsTechnologies::In8(Vga&, std::uint16_t port, std::uint8_t& value) {
  if (setup_ && port == 0x103) {
    value = global_enable_;
    return true;
  }
  if (setup_ && port == 0x104) {
    value = kChipId;
    return true;
  }
  if (ExtensionPorts(port)) {
    value = (port & 1) ? extensions_[index_ & 0x7F] : index_;
    return true;
  }
  return false;
}

bool ChipsTechnologies::Out8(Vga& vga, std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x46E8:  // bit 4 setup mode, bit 3 VGA enabled (the model stays enabled)
      setup_ = value & 0x10;
      return true;
    case 0x46E9:
      return true;
    case 0x103:
      if (!setup_) return false;
      global_enable_ = value;
      return true;
    case 0x104:
      return setup_;
    default:
      break;
  }
  if (ExtensionPorts(port)) {
    if (!(port & 1)) {
      index_ = value;
    } else {
      extensions_[index_ & 0x7F] = value;
      if ((index_ & 0x7F) == kBank0 || (index_ & 0x7F) == kMemoryPaging) ApplyBanks(vga);
    }
    return true;
  }
  return false;
}

void ChipsTechnologies::ApplyBanks(Vga& vga) const {
  // The 82c452 counts XR10h in 16K units in 256-colour modes and 4K units in
  // 16-colour modes. TODO: dual paging (XR0Bh bit 1) is not modelled; the
  // BIOS leaves single paging.
  const std::uint32_t unit = vga.mode().layout == Layout::kLinear256 ? 0x4000u : 0x1000u;
  const std::uint32_t base = extensions_[kBank0] * unit;
  vga.SetBanks(base, base);
}

bool ChipsTechnologies::Bios(Vga&, Registers& r) {
  if (r.ax != 0x5F00) return false;
  r.set_al(0x5F);
  r.set_bl(0x11);  // 82c452, revision 1
  r.set_bh(0x01);  // 512K
  r.cx = 0x0010;   // extended graphics modes in the BIOS
  return true;
}

std::optional<VideoMode> ChipsTechnologies::ExtendedMode(std::uint16_t number) const {
  return FindChipMode(kModes, number);
}

void ChipsTechnologies::AfterModeSet(Vga& vga) {
  extensions_[kBank0] = 0;
  extensions_[kMemoryPaging] = vga.mode().number > 0x13 ? 0x01 : 0x00;  // single extended paging
  ApplyBanks(vga);
}

}  // namespace pc
