#pragma once

// The super-VGA mode tables: for each chip, how to set each of the six
// extended modes and how many colours it shows.

#include <array>
#include <cstdint>

namespace gifview {

// Display classes as the screen kit reports them.
enum DisplayClassCode : std::uint8_t {
  kMonochrome = 0,
  kCga = 1,
  kMcga = 2,
  kEga = 3,
  kVga = 4,
  kPgc = 5,
};

// SvgaChip codes.
enum SvgaChipCode : std::int16_t {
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

// Mode codes: the BIOS mode number for standard modes, 9 for Hercules
// graphics, 241..246 for the entries of the super-VGA table, 0 for none.
using ModeCode = std::uint8_t;
constexpr ModeCode kNoMode = 0;
constexpr ModeCode kCga4Mode = 5;
constexpr ModeCode kCga2Mode = 6;
constexpr ModeCode kHerculesMode = 9;
constexpr ModeCode kEga320Mode = 13;
constexpr ModeCode kEga640Mode = 16;
constexpr ModeCode kVga640Mode = 18;
constexpr ModeCode kVga256Mode = 19;
constexpr ModeCode kSvga640x400 = 241;
constexpr ModeCode kSvga640x480 = 242;
constexpr ModeCode kSvga800x600x16 = 243;
constexpr ModeCode kSvga800x600 = 244;
constexpr ModeCode kSvga1024x768x16 = 245;
constexpr ModeCode kSvga1024x768 = 246;

// One entry of a chip's mode table (six bytes on the original: mode code,
// AX word, BL byte, colour word).
struct ChipModeEntry {
  ModeCode mode_code = 0;     // 241..246, or 0 when the chip lacks the mode
  std::uint16_t ax = 0;       // AX for the mode set (for VESA: the VESA mode)
  std::uint8_t bl = 0;        // BL for the mode set (Video Seven, Everex)
  std::uint16_t colours = 0;  // 256 or 16; 0 when the mode is absent
};

using ModeTable = std::array<ChipModeEntry, 6>;

// The table of chip code 1..10.
const ModeTable& ChipModeTable(int chip);

}  // namespace gifview
