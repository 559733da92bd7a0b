#include "viewer/graphics/mode_tables.h"

namespace gifview {
namespace {

constexpr ChipModeEntry Mode(ModeCode code, std::uint16_t ax, std::uint8_t bl = 0) {
  bool sixteen = code == kSvga800x600x16 || code == kSvga1024x768x16;
  return ChipModeEntry{code, ax, bl, static_cast<std::uint16_t>(sixteen ? 16 : 256)};
}
constexpr ChipModeEntry kAbsent{};

// Indexed by chip code - 1, entries in the order 241..246.
constexpr std::array<ModeTable, 10> kTables = {{
    // 1 Tseng Labs ET3000 (its 241 is 640 x 350)
    {Mode(241, 0x002D), Mode(242, 0x002E), Mode(243, 0x0029), Mode(244, 0x0030), Mode(245, 0x0037),
     kAbsent},
    // 2 Tseng Labs ET4000
    {Mode(241, 0x002F), Mode(242, 0x002E), Mode(243, 0x0029), Mode(244, 0x0030), Mode(245, 0x0037),
     Mode(246, 0x0038)},
    // 3 Trident
    {Mode(241, 0x005C), Mode(242, 0x005D), Mode(243, 0x005B), Mode(244, 0x005E), Mode(245, 0x005F),
     Mode(246, 0x0060)},
    // 4 Paradise
    {Mode(241, 0x005E), Mode(242, 0x005F), Mode(243, 0x0058), kAbsent, Mode(245, 0x005D), kAbsent},
    // 5 Video Seven: AX 6F05h, the mode in BL
    {Mode(241, 0x6F05, 0x66), Mode(242, 0x6F05, 0x67), Mode(243, 0x6F05, 0x62),
     Mode(244, 0x6F05, 0x69), Mode(245, 0x6F05, 0x65), kAbsent},
    // 6 ATI
    {Mode(241, 0x0061), Mode(242, 0x0062), Mode(243, 0x0054), Mode(244, 0x0063), Mode(245, 0x0065),
     kAbsent},
    // 7 Chips and Technologies
    {Mode(241, 0x0078), Mode(242, 0x0079), Mode(243, 0x0070), Mode(244, 0x007B), Mode(245, 0x0072),
     kAbsent},
    // 8 Ahead
    {Mode(241, 0x0060), Mode(242, 0x0061), Mode(243, 0x006A), Mode(244, 0x0062), Mode(245, 0x0074),
     Mode(246, 0x0063)},
    // 9 Everex: AX 0070h, the mode in BL
    {Mode(241, 0x0070, 0x14), Mode(242, 0x0070, 0x30), Mode(243, 0x0070, 0x02),
     Mode(244, 0x0070, 0x31), Mode(245, 0x0070, 0x20), kAbsent},
    // 10 VESA BIOS: the VESA mode numbers
    {Mode(241, 0x0100), Mode(242, 0x0101), Mode(243, 0x0102), Mode(244, 0x0103), Mode(245, 0x0104),
     Mode(246, 0x0105)},
}};

}  // namespace

const ModeTable& ChipModeTable(int chip) {
  static constexpr ModeTable kNone{};
  if (chip < 1 || chip > 10) return kNone;
  return kTables[chip - 1];
}

}  // namespace gifview
