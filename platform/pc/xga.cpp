#include "platform/pc/xga.h"

namespace pc {

bool PosBus::Services(Registers& r) {
  if (!xga_fitted_) return false;
  switch (r.al()) {
    case 0x00:  // base POS adapter register address
      r.set_al(0x00);
      r.dx = 0x0100;
      r.carry = false;
      return true;
    case 0x01:  // enable a slot for setup
      setup_position_ = r.bl();
      r.carry = false;
      return true;
    case 0x02:  // enable the adapter (leave setup)
      setup_position_ = -1;
      r.carry = false;
      return true;
    default:
      return false;
  }
}

bool PosBus::In8(std::uint16_t port, std::uint8_t& value) {
  if (!xga_fitted_) return false;
  const std::uint16_t base = XgaIoBase();
  if (port == base + 0x0A) {
    value = xga_index_;
    return true;
  }
  if (port == base + 0x0B) {
    value = xga_index_ == 0x52 ? kMonitorId : 0x00;
    return true;
  }
  if (port >= 0x100 && port <= 0x107) {
    if (setup_position_ == kXgaSlot) {
      const std::uint8_t pos[8] = {kXgaId & 0xFF, kXgaId >> 8, static_cast<std::uint8_t>((kXgaInstance << 1) | 1),
                                   0x00, 0x00, 0x00, 0x00, 0x00};
      value = pos[port - 0x100];
    } else {
      value = 0xFF;  // an empty slot (or nothing in setup)
    }
    return true;
  }
  return false;
}

bool PosBus::Out8(std::uint16_t port, std::uint8_t value) {
  if (!xga_fitted_) return false;
  const std::uint16_t base = XgaIoBase();
  if (port == 0x94) {
    // System board setup: DFh puts the system board's video into setup.
    setup_position_ = value == 0xDF ? 0 : -1;
    return true;
  }
  if (port == base + 0x0A) {
    xga_index_ = value;
    return true;
  }
  if (port == base + 0x0B) return true;
  return port >= 0x100 && port <= 0x107;
}

}  // namespace pc
