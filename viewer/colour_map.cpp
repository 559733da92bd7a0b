/*
 * Fills the palette tables from a colour table: 6-bit DAC values, 16 EGA palette registers, and
 * the register that shows each colour index. With fewer than 256 colours the registers are chosen
 * too. Up to 16 entries get one register each; in a larger table the EGA colours shared by the
 * most entries win, and the others fall to the nearest winner.
 */
#include "viewer/colour_map.h"

#include <array>
#include <utility>

namespace gifview {
namespace {

// A component's level 0..3: 0..63, 64..127, 128..192, 193..255.
int Level(std::uint8_t component) {
  if (component <= 63) return 0;
  if (component <= 127) return 1;
  if (component <= 192) return 2;
  return 3;
}

// The level 0..3 of one component of an rgbRGB colour.
int EgaLevel(std::uint8_t ega, int primary_bit, int secondary_bit) {
  // The primary bit weighs 2 and the secondary 1, so red is 3 in 0x24, 2 in 0x04 and 1 in 0x20.
  return ((ega >> primary_bit) & 1) * 2 + ((ega >> secondary_bit) & 1);
}

// Sum of the squared level differences, from 0 for equal colours to 27 between 0x00 and 0x3F.
int EgaDistance(std::uint8_t a, std::uint8_t b) {
  int distance = 0;
  for (auto [primary, secondary] : {std::pair{2, 5}, std::pair{1, 4}, std::pair{0, 3}}) {
    int d = EgaLevel(a, primary, secondary) - EgaLevel(b, primary, secondary);
    distance += d * d;
  }
  return distance;
}

}  // namespace

std::uint8_t EgaColour(const RgbColour& colour) {
  // Indexed by level. Colour (255, 128, 0) has levels 3, 2 and 0, giving 0x24 | 0x02 | 0x00 =
  // 0x26.
  static constexpr std::uint8_t kRed[4] = {0x00, 0x20, 0x04, 0x24};
  static constexpr std::uint8_t kGreen[4] = {0x00, 0x10, 0x02, 0x12};
  static constexpr std::uint8_t kBlue[4] = {0x00, 0x08, 0x01, 0x09};
  return static_cast<std::uint8_t>(kRed[Level(colour.red)] | kGreen[Level(colour.green)] |
                                   kBlue[Level(colour.blue)]);
}

void BuildColourMap(const ColourTableRecord& table, std::uint16_t colour_count,
                    PaletteTables& tables) {
  tables.palette_registers = kDefaultPaletteRegisters;
  tables.prepared = true;
  const ColourTableRecord working = table;
  const std::uint16_t n = working.last_index;
  for (int i = 0; i < 256; ++i) tables.register_of_index[i] = static_cast<std::uint8_t>(i & 0x0F);

  // `n` is the last index, not a count, hence the <=. Shifting by 2 turns 0..255 into the DAC's
  // 0..63; entries after `n` keep their old values.
  for (std::uint16_t i = 0; i <= n; ++i) {
    tables.dac_table[i * 3 + 0] = working.colours[i].red >> 2;
    tables.dac_table[i * 3 + 1] = working.colours[i].green >> 2;
    tables.dac_table[i * 3 + 2] = working.colours[i].blue >> 2;
  }
  if (colour_count >= 256) return;

  if (n <= 15) {
    for (std::uint16_t i = 0; i <= n; ++i) tables.palette_registers[i] = EgaColour(working.colours[i]);
    return;
  }

  // The 16 most used EGA colours; equal counts are never exchanged.
  std::array<int, 64> counts{};
  std::array<std::uint8_t, 64> order{};
  for (int k = 0; k < 64; ++k) order[k] = static_cast<std::uint8_t>(k);
  for (std::uint16_t i = 0; i <= n; ++i) ++counts[EgaColour(working.colours[i])];
  // Each pass brings the largest remaining count to place `p`, with `order` swapped alongside to
  // keep naming its colour. When fewer than 16 colours occur, the last registers get colours with
  // a count of zero.
  for (int p = 0; p < 16; ++p) {
    for (int q = p; q < 64; ++q) {
      if (counts[q] > counts[p]) {
        std::swap(counts[p], counts[q]);
        std::swap(order[p], order[q]);
      }
    }
    tables.palette_registers[p] = order[p];
  }

  // Each colour index shows through the register nearest to its EGA colour
  // (its own when it is among the 16; ties to the lower register).
  for (std::uint16_t i = 0; i <= n; ++i) {
    std::uint8_t ega = EgaColour(working.colours[i]);
    int best = 0;
    int best_distance = EgaDistance(ega, tables.palette_registers[0]);
    for (int r = 1; r < 16 && best_distance > 0; ++r) {
      int distance = EgaDistance(ega, tables.palette_registers[r]);
      if (distance < best_distance) {
        best_distance = distance;
        best = r;
      }
    }
    tables.register_of_index[i] = static_cast<std::uint8_t>(best);
  }
}

}  // namespace gifview
