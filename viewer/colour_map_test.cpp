/*
 * Checks how GIF colour tables become palette tables, by calling EgaColour and BuildColourMap on
 * small made-up tables and comparing the results with values worked out by hand. Table turns a
 * list of colours into the record that BuildColourMap takes, and the tests then read the
 * registers, the DAC table and the index map from PaletteTables. A pixel reaches its colour in two
 * steps, from index to register and from register to EGA colour, so the later tests follow both
 * steps instead of expecting fixed register numbers.
 */
#include "viewer/colour_map.h"

#include <gtest/gtest.h>

namespace gifview {
namespace {

// The list must hold at least one colour, because last_index is the size minus one in an unsigned
// 16-bit field. Entries above it keep the record's defaults.
ColourTableRecord Table(const std::vector<RgbColour>& colours) {
  ColourTableRecord table;
  table.present = true;
  for (std::size_t i = 0; i < colours.size(); ++i) table.colours[i] = colours[i];
  table.last_index = static_cast<std::uint16_t>(colours.size() - 1);
  return table;
}

std::vector<RgbColour> Repeat(RgbColour colour, int count) { return std::vector<RgbColour>(count, colour); }

TEST(ColourMapTest, EgaColourLevels) {
  struct Case {
    RgbColour colour;
    std::uint8_t ega;
  };
  // The cases sit on both sides of each step between levels: 63 gives level 0, 64 gives 1, 128
  // gives 2 and 193 gives 3. A level's high bit goes to bits 2, 1, 0 for red, green, blue and its
  // low bit to bits 5, 4, 3, so red 193 is 04h + 20h = 24h.
  const Case cases[] = {
      {{0, 0, 0}, 0x00},       {{63, 63, 63}, 0x00},     {{64, 64, 64}, 0x38},  {{127, 0, 0}, 0x20},
      {{128, 0, 0}, 0x04},     {{192, 0, 0}, 0x04},      {{193, 0, 0}, 0x24},   {{0, 255, 0}, 0x12},
      {{0, 0, 200}, 0x09},     {{192, 193, 63}, 0x16},   {{255, 255, 255}, 0x3F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EgaColour(c.colour), c.ega) << int(c.colour.red) << "," << int(c.colour.green) << "," << int(c.colour.blue);
  }
}

TEST(ColourMapTest, Reductions) {
  using Registers = std::array<std::uint8_t, 17>;
  std::vector<RgbColour> most_white = Repeat({255, 255, 255}, 20);
  std::vector<RgbColour> blues = Repeat({0, 0, 128}, 12);
  most_white.insert(most_white.end(), blues.begin(), blues.end());
  std::vector<RgbColour> tie = Repeat({255, 255, 255}, 16);
  tie.insert(tie.end(), blues.begin(), blues.end());
  // Four more blues make 16 of each colour. White comes first in the table, yet blue is expected
  // in register 0, so a tie goes to the lower EGA number, 01h before 3Fh, and not to table order.
  tie.insert(tie.end(), {{0, 0, 128}, {0, 0, 128}, {0, 0, 128}, {0, 0, 128}});

  struct Case {
    const char* name;
    std::vector<RgbColour> colours;
    std::uint16_t colour_count;
    Registers registers;
  };
  const Case cases[] = {
      {"two colours: black and white, then the defaults", {{0, 0, 0}, {255, 255, 255}}, 16,
       {0x00, 0x3F, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00}},
      {"a 256-colour mode keeps the default registers", {{0, 0, 0}, {255, 255, 255}}, 256,
       kDefaultPaletteRegisters},
      {"256 entries of one EGA colour: register 0, the rest in procedure order", Repeat({255, 0, 0}, 256), 16,
       {0x24, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x00}},
      {"by count", most_white, 16,
       {0x3F, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x00}},
      {"equal counts: the earlier position stays first", tie, 16,
       {0x01, 0x3F, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x00}},
  };
  for (const Case& c : cases) {
    PaletteTables tables;
    BuildColourMap(Table(c.colours), c.colour_count, tables);
    EXPECT_EQ(tables.palette_registers, c.registers) << c.name;
    EXPECT_TRUE(tables.prepared);
  }
}

TEST(ColourMapTest, DacTableAndUntouchedEntries) {
  PaletteTables tables;
  tables.dac_table.fill(0x11);
  // Components lose their two low bits: 255 becomes 63, 128 becomes 32 and 3 becomes 0. Two
  // colours fill entries 0 to 5, so entry 6 must keep the 11h put there beforehand.
  BuildColourMap(Table({{255, 128, 3}, {4, 8, 252}}), 256, tables);
  EXPECT_EQ(tables.dac_table[0], 63);
  EXPECT_EQ(tables.dac_table[1], 32);
  EXPECT_EQ(tables.dac_table[2], 0);
  EXPECT_EQ(tables.dac_table[3], 1);
  EXPECT_EQ(tables.dac_table[5], 63);
  EXPECT_EQ(tables.dac_table[6], 0x11);  // above LastIndex: as it was
}

TEST(ColourMapTest, MoreThanSixteenColoursShowThroughTheNearestRegister) {
  // 20 white, 10 blue, one grey (EGA 07h) and one dark grey (EGA 38h): all
  // four are among the 16 registers and show exactly.
  std::vector<RgbColour> colours = Repeat({255, 255, 255}, 20);
  std::vector<RgbColour> blues = Repeat({0, 0, 128}, 12);
  colours.insert(colours.end(), blues.begin(), blues.end());
  colours[30] = {170, 170, 170};
  colours[31] = {100, 100, 100};
  PaletteTables tables;
  BuildColourMap(Table(colours), 16, tables);
  for (int i : {0, 20, 30, 31}) {
    EXPECT_EQ(tables.palette_registers[tables.register_of_index[i]], EgaColour(colours[i])) << i;
  }

  // 64 distinct EGA colours, some more used than others: those left out of
  // the 16 show through a register one level away or closer per component
  // sum, never farther than the nearest register.
  std::vector<RgbColour> all;
  for (int k = 0; k < 64; ++k) {
    auto level = [](int l) { return static_cast<std::uint8_t>(l * 85); };
    RgbColour colour{level(((k >> 2) & 1) * 2 + ((k >> 5) & 1)), level(((k >> 1) & 1) * 2 + ((k >> 4) & 1)),
                     level((k & 1) * 2 + ((k >> 3) & 1))};
    // Each k comes back from EgaColour as k itself. The ten multiples of 7 go in three times,
    // which makes 84 entries before the cut to 74.
    for (int copies = 0; copies < (k % 7 == 0 ? 3 : 1); ++copies) all.push_back(colour);
  }
  all.resize(64 + 10);
  BuildColourMap(Table(all), 16, tables);
  auto distance = [](std::uint8_t a, std::uint8_t b) {
    int sum = 0;
    for (auto [p, q] : {std::pair{2, 5}, std::pair{1, 4}, std::pair{0, 3}}) {
      int d = (((a >> p) & 1) * 2 + ((a >> q) & 1)) - (((b >> p) & 1) * 2 + ((b >> q) & 1));
      sum += d * d;
    }
    return sum;
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::uint8_t ega = EgaColour(all[i]);
    // The largest possible distance is 3 * 9 = 27, so 99 is above any real one.
    int best = 99;
    for (int r = 0; r < 16; ++r) best = std::min(best, distance(ega, tables.palette_registers[r]));
    // Distances are compared, not register numbers, because two registers can be equally near.
    EXPECT_EQ(distance(ega, tables.palette_registers[tables.register_of_index[i]]), best) << i;
  }

  // Up to 16 colours the index is the register.
  BuildColourMap(Table(Repeat({1, 2, 3}, 16)), 16, tables);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(tables.register_of_index[i], i & 0x0F);
}

}  // namespace
}  // namespace gifview
