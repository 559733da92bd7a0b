#pragma once

// The Hercules InColor Card: the Hercules layout in four bit planes, with
// write modes, a read compare, a 16-entry palette of EGA colours and the
// exception register (CRTC 17h).

#include <array>
#include <cstdint>
#include <vector>

#include "platform/pc/hercules.h"

namespace pc {

class InColor : public Hercules {
 public:
  explicit InColor(SystemMemory& memory);

  bool Read8(std::uint32_t address, std::uint8_t& value) override;
  bool Write8(std::uint32_t address, std::uint8_t value) override;
  MonitorPicture Render() const override;

  std::uint8_t exception() const { return crtc_[kException]; }

  static constexpr std::uint8_t kException = 0x17, kPlaneMask = 0x18, kReadWriteControl = 0x19,
                                kReadWriteColour = 0x1A, kPalette = 0x1C;

 protected:
  bool ReadCrtc(std::uint8_t index, std::uint8_t& value) override;
  void WriteCrtc(std::uint8_t index, std::uint8_t value) override;

 private:
  std::array<std::vector<std::uint8_t>, 4> planes_;
  std::array<std::uint8_t, 4> latches_{};
  std::array<std::uint8_t, 16> palette_{};
  int palette_position_ = 0;
};

}  // namespace pc
