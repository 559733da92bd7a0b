#pragma once

// The monochrome display adapters: the IBM MDA and the Hercules Graphics
// Card and Graphics Card Plus (720 x 348 graphics in two 32K pages). The
// mode control port 3B8h switches text and graphics, gated by the
// configuration port 3BFh; the status port 3BAh tells the cards apart.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/pc/display_adapter.h"

namespace pc {

enum class MonochromeKind : std::uint8_t { kMda, kHercules, kHerculesPlus, kInColor };

class Hercules : public DisplayAdapter {
 public:
  Hercules(SystemMemory& memory, MonochromeKind kind);

  bool In8(std::uint16_t port, std::uint8_t& value) override;
  bool Out8(std::uint16_t port, std::uint8_t value) override;
  bool Read8(std::uint32_t address, std::uint8_t& value) override;
  bool Write8(std::uint32_t address, std::uint8_t value) override;
  void VideoBios(Registers& registers) override;
  MonitorPicture Render() const override;

  bool graphics() const { return kind_ != MonochromeKind::kMda && (mode_control_ & 0x02) && (configuration_ & 0x01); }
  bool page1() const { return kind_ != MonochromeKind::kMda && (mode_control_ & 0x80) && (configuration_ & 0x02); }
  std::uint8_t crtc(std::uint8_t index) const { return crtc_[index & 0x1F]; }

 protected:
  bool CurrentTextPage(TextPage& page) override;
  // Offset into the card's 64K for `address`; false when the card does not answer it.
  bool Decode(std::uint32_t address, std::uint32_t& offset) const;
  // The graphics geometry the CRT controller values give.
  struct Geometry {
    int width = 720, height = 348, bytes_per_row = 90, banks = 4;
  };
  Geometry GraphicsGeometry() const;
  // Extra CRTC registers of the InColor.
  virtual bool ReadCrtc(std::uint8_t index, std::uint8_t& value);
  virtual void WriteCrtc(std::uint8_t index, std::uint8_t value);

  MonochromeKind kind_;
  std::vector<std::uint8_t> memory64k_;
  std::array<std::uint8_t, 32> crtc_{};
  std::uint8_t crtc_index_ = 0;
  std::uint8_t mode_control_ = 0x29;
  std::uint8_t configuration_ = 0x00;
  std::uint8_t status_reads_ = 0;

 private:
  void SetTextMode();
};

// The colours of a monochrome text attribute (foreground, background), as
// 8-bit grey levels.
void MonochromeAttribute(std::uint8_t attribute, std::uint8_t& foreground, std::uint8_t& background);

}  // namespace pc
