#pragma once

// Finding the super-VGA chip (or VESA BIOS) of a VGA, once per run, by BIOS
// calls, ROM signatures and register behaviour.

#include <array>
#include <cstdint>

#include "platform/pc/machine.h"
#include "platform/screen/kit/screen_kit.h"
#include "viewer/graphics/svga_chips.h"

namespace gifview {

class SvgaDetector {
 public:
  explicit SvgaDetector(pc::Machine& machine) : machine_(machine) {}

  // The SvgaChip code 0..10 for a display of class `display_class`. With a
  // VESA BIOS also fills `vesa_mode_present` (modes 100h..105h listed).
  // Extended registers the probes change are put back where the chip lets
  // them be read first.
  SvgaChipCode DetectSvgaChip(screen::DisplayClass display_class);

  const std::array<bool, 6>& vesa_mode_present() const { return vesa_mode_present_; }

 private:
  enum class Ahead { kNotProbed, kNone, kA, kB };
  enum class EverexTrident { kNotProbed, kNone, kEverex, kTrident };

  bool VesaBios();
  bool AdapterInterface8514();
  bool Xga();
  Ahead ProbeAhead();
  int ProbeTseng();
  EverexTrident ProbeEverexTrident();
  bool Ati();
  bool VideoSeven();
  bool Paradise();
  bool ChipsAndTechnologies();

  std::uint8_t ReadIndexed(std::uint16_t port, std::uint8_t index);
  void WriteIndexed(std::uint16_t port, std::uint8_t index, std::uint8_t value);

  pc::Machine& machine_;
  std::array<bool, 6> vesa_mode_present_{};
  // Each of these probes touches the hardware at most once per run.
  Ahead ahead_ = Ahead::kNotProbed;
  int tseng_ = -1;
  EverexTrident everex_trident_ = EverexTrident::kNotProbed;
};

}  // namespace gifview
