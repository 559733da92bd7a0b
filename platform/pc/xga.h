#pragma once

// Micro Channel Programmable Option Select (POS) and an XGA in one of its
// slots: the system services of INT 15h AH=C4h, the system-board setup port
// 94h, the POS registers at 100h-107h, and the XGA's index/data registers.

#include <cstdint>

#include "platform/pc/machine.h"

namespace pc {

class PosBus {
 public:
  explicit PosBus(bool xga_fitted = false) : xga_fitted_(xga_fitted) {}

  bool micro_channel() const { return xga_fitted_; }
  // INT 15h AH=C4h. False when the function does not exist (an ISA machine).
  bool Services(Registers& registers);
  bool In8(std::uint16_t port, std::uint8_t& value);
  bool Out8(std::uint16_t port, std::uint8_t value);

  static constexpr int kXgaSlot = 3;
  static constexpr std::uint8_t kXgaInstance = 6;
  static constexpr std::uint16_t kXgaId = 0x8FDB;
  static constexpr std::uint8_t kMonitorId = 0x0A;  // an 8514 display
  static std::uint16_t XgaIoBase() { return static_cast<std::uint16_t>(0x2100 + 0x10 * kXgaInstance); }

 private:
  bool xga_fitted_;
  int setup_position_ = -1;  // -1: none, 0: system board, 1-8: slots
  std::uint8_t xga_index_ = 0;
};

}  // namespace pc
