#pragma once

// The IBM Color Graphics Adapter: 16K of memory at B800h (mirrored at
// BC00h), text modes 00h-03h and graphics modes 04h-06h with the mode and
// colour select registers 3D8h and 3D9h. The Professional Graphics
// Controller is modelled by its CGA emulation, with a BIOS that reports it
// in the display combination call.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/pc/display_adapter.h"

namespace pc {

class Cga : public DisplayAdapter {
 public:
  // `professional`: the PGC (display combination code 06h).
  Cga(SystemMemory& memory, bool professional);

  bool In8(std::uint16_t port, std::uint8_t& value) override;
  bool Out8(std::uint16_t port, std::uint8_t value) override;
  bool Read8(std::uint32_t address, std::uint8_t& value) override;
  bool Write8(std::uint32_t address, std::uint8_t value) override;
  void VideoBios(Registers& registers) override;
  MonitorPicture Render() const override;

  std::uint8_t mode_control() const { return mode_control_; }
  std::uint8_t colour_select() const { return colour_select_; }
  std::uint8_t MemoryByte(std::uint32_t offset) const { return memory16k_[offset & 0x3FFF]; }

 protected:
  bool CurrentTextPage(TextPage& page) override;

 private:
  void SetMode(std::uint8_t number, bool keep_memory);
  void ColoursOf320(int (&colours)[4]) const;

  bool professional_;
  std::vector<std::uint8_t> memory16k_;
  std::array<std::uint8_t, 18> crtc_{};
  std::uint8_t crtc_index_ = 0;
  std::uint8_t mode_control_ = 0x29;
  std::uint8_t colour_select_ = 0x30;
  std::uint8_t status_reads_ = 0;
};

}  // namespace pc
