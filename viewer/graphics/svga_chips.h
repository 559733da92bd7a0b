#pragma once

// The super-VGA chips (and the VESA BIOS) the viewer drives, one row each:
// the SvgaChip code the probe returns, the chip's name, its mode table and
// its bank switch.

#include <cstdint>
#include <string_view>

#include "platform/pc/machine.h"
#include "viewer/graphics/mode_tables.h"

namespace gifview {

// SvgaChip codes, as the probe returns them (0: none found).
enum class SvgaChipCode : std::int16_t {
  kNoChip = 0,
  kEt3000 = 1,
  kEt4000 = 2,
  kTrident = 3,
  kParadise = 4,
  kVideoSeven = 5,
  kAti = 6,
  kChipsAndTechnologies = 7,
  kAhead = 8,
  kEverex = 9,
  kVesa = 10,
};
using enum SvgaChipCode;

// Selects `bank` (64K units) in the A000h window. `vesa_granularity_kb` is
// the window granularity the VESA BIOS reported for the mode.
using BankSwitch = void (*)(pc::Machine& machine, std::uint8_t bank, std::uint16_t vesa_granularity_kb);

struct SvgaChip {
  SvgaChipCode code;
  std::string_view name;
  ModeTable modes;
  BankSwitch set_bank;
  // A VESA BIOS: modes set through 4F02h, listed by the BIOS, banks in
  // granularity units.
  bool vesa = false;
};

// The chip of `code`, or nullptr for kNoChip (plain VGA modes only).
const SvgaChip* FindSvgaChip(SvgaChipCode code);

// The mode table of chip `code`; all entries absent without a chip.
const ModeTable& ChipModeTable(SvgaChipCode code);

}  // namespace gifview
