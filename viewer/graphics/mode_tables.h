#pragma once

// The layer's mode codes and the shape of a super-VGA chip's mode table: how
// to set each of the six extended modes and how many colours it shows.

#include <array>
#include <cstdint>

namespace gifview {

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
// AX word, BL byte, colour word), with the screen it gives.
struct ChipModeEntry {
  ModeCode mode_code = 0;     // 241..246, or 0 when the chip lacks the mode
  std::uint16_t ax = 0;       // AX for the mode set (for VESA: the VESA mode)
  std::uint8_t bl = 0;        // BL for the mode set (Video Seven, Everex)
  std::uint16_t colours = 0;  // 256 or 16; 0 when the mode is absent
  std::uint16_t width = 0, height = 0;
};

// Entries in the order of the mode codes 241..246.
using ModeTable = std::array<ChipModeEntry, 6>;

constexpr std::size_t EntryIndex(ModeCode code) { return static_cast<std::size_t>(code - kSvga640x400); }

}  // namespace gifview
