#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/pc/machine.h"
#include "viewer/graphics/graphics_layer.h"
#include "viewer/test_support.h"

namespace gifview {
namespace {

using testing::FakeKit;
using testing::FakeMachine;
using Lines = std::vector<std::string>;

// A layer with the mode chosen for a picture of width x height on `display`
// (and `chip`), rows given by the image's columns.
struct Fixture {
  FakeMachine machine;
  FakeKit kit;
  GraphicsLayer layer;
  Fixture(screen::DisplayClass display, std::uint16_t width, std::uint16_t height, SvgaChipCode chip = kNoChip,
          bool doubled = true)
      : layer(machine, kit, {doubled, chip, {true, true, true, true, true, true}}) {
    kit.display_class = display;
    layer.ChooseGraphicsMode(width, height, 255);
    machine.log_memory = true;
  }
  void Row(std::uint16_t start, std::uint16_t end, std::initializer_list<std::uint8_t> pixels) {
    GifStream stream;
    stream.image_left = start;
    stream.image_width = static_cast<std::uint16_t>(end - start);
    layer.BeginImage(stream);
    std::copy(pixels.begin(), pixels.end(), layer.row_buffer());
  }
};

TEST(RowWritersTest, PlanarStartsWithTheMaskOfItsFirstColumn) {
  Fixture f(screen::kVga, 640, 350);  // mode 10h
  f.Row(3, 9, {1, 2, 3, 4, 5, 6});
  f.layer.WriteRow(2);
  Lines expected;
  const char* masks[] = {"10", "08", "04", "02", "01", "80"};
  for (int i = 0; i < 6; ++i) {
    std::string offset = i < 5 ? "00A0" : "00A1";  // column 8 is bit 7 of the next byte
    expected.insert(expected.end(), {"out 3CE 08", std::string("out 3CF ") + masks[i], "rd A000:" + offset,
                                     "wr A000:" + offset + " 0" + std::to_string(i + 1)});
  }
  EXPECT_EQ(f.machine.log, expected);
}

// The bit mask register, the latches (copied by write mode 1 to a spare
// offset) and all four planes, as the CPU reads them.
std::vector<std::uint8_t> PlanarState(pc::Machine& m) {
  std::vector<std::uint8_t> seen;
  m.Out8(0x3CE, 0x08);
  seen.push_back(m.In8(0x3CF));
  m.Out16(0x3CE, 0x0105);
  m.Write8(0xA000, 0xFFFF, 0);
  for (std::uint16_t plane = 0; plane < 4; ++plane) {
    m.Out16(0x3CE, static_cast<std::uint16_t>((plane << 8) | 0x04));
    for (std::uint32_t offset = 0; offset < 0x10000; ++offset) seen.push_back(m.Read8(0xA000, static_cast<std::uint16_t>(offset)));
  }
  return seen;
}

// A planar row goes out a bit of the bit mask at a time; on a real card it
// must leave video memory, the bit mask and the latches as its pixels one by
// one in column order do (the bit mask, a read, the colour written), over a
// picture already there that the writes XOR into: within a byte, across
// bytes, one pixel, clipped at the right edge, in 0Dh, 10h, 12h, and doubled.
TEST(RowWritersTest, PlanarRowEndsAsItsPixelsOneByOne) {
  struct Case {
    const char* what;
    screen::DisplayClass display;
    std::uint16_t width, height, start, end, row;
  };
  const Case cases[] = {
      {"whole row", screen::kVga, 640, 480, 0, 640, 5},
      {"within a byte", screen::kVga, 640, 480, 3, 6, 479},
      {"one pixel", screen::kVga, 640, 480, 13, 14, 0},
      {"from and to the middle of a byte", screen::kVga, 640, 480, 7, 250, 100},
      {"clipped at the right edge", screen::kVga, 640, 350, 600, 700, 349},
      {"mode 0Dh", screen::kEga, 320, 200, 5, 330, 199},
      {"doubled", screen::kVga, 378, 240, 0, 378, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    std::unique_ptr<pc::Machine> machines[2] = {pc::CreateMachine(c.display == screen::kEga ? "ega" : "vga", &error),
                                                pc::CreateMachine(c.display == screen::kEga ? "ega" : "vga", &error)};
    ASSERT_TRUE(machines[0] && machines[1]) << error;
    FakeKit kit;
    kit.display_class = c.display;
    GraphicsLayer layers[2] = {{*machines[0], kit, {true, kNoChip, {}}}, {*machines[1], kit, {true, kNoChip, {}}}};
    const ChosenMode mode = layers[0].ChooseGraphicsMode(c.width, c.height, 15);
    ASSERT_TRUE(mode.layout == (c.width == 378 ? RowLayout::kDoubled : RowLayout::kPlanar));
    std::vector<std::uint8_t> pixels(c.end - c.start);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // The columns and colours each screen row gets.
    std::vector<std::uint8_t> doubled;
    for (std::uint8_t pixel : pixels) doubled.insert(doubled.end(), 2, pixel);
    const std::vector<std::uint8_t>& shown = mode.doubled ? doubled : pixels;
    const std::uint16_t first = mode.doubled ? 0 : c.start;
    const int rows = mode.doubled ? 2 : 1;
    const auto end = static_cast<std::uint16_t>(std::min<std::size_t>(first + shown.size(), mode.bytes_per_row * 8u));
    for (int i = 0; i < 2; ++i) {
      pc::Machine& m = *machines[i];
      layers[i].ChooseGraphicsMode(c.width, c.height, 15);
      layers[i].EnterGraphicsMode();
      // A picture on the rows around, every pixel its own colour.
      for (int y = c.row - 1; y < c.row + rows + 1; ++y) {
        if (y < 0 || y >= mode.screen_height) continue;
        for (int x = 0; x < mode.bytes_per_row * 8; ++x) {
          const auto offset = static_cast<std::uint16_t>(y * mode.bytes_per_row + x / 8);
          m.Out16(0x3CE, static_cast<std::uint16_t>(((0x80 >> (x % 8)) << 8) | 0x08));
          m.Read8(0xA000, offset);
          m.Write8(0xA000, offset, static_cast<std::uint8_t>(x * 5 + y * 3));
        }
      }
    }
    GifStream stream;
    stream.image_left = c.start;
    stream.image_width = static_cast<std::uint16_t>(c.end - c.start);
    layers[0].BeginImage(stream);
    std::copy(pixels.begin(), pixels.end(), layers[0].row_buffer());
    layers[0].WriteRow(c.row);
    for (int y = c.row; y < c.row + rows; ++y) {
      for (std::uint16_t x = first; x < end; ++x) {
        const auto offset = static_cast<std::uint16_t>(y * mode.bytes_per_row + x / 8);
        machines[1]->Out16(0x3CE, static_cast<std::uint16_t>(((0x80 >> (x % 8)) << 8) | 0x08));
        machines[1]->Read8(0xA000, offset);
        machines[1]->Write8(0xA000, offset, shown[x - first] & 0x0F);
      }
    }
    EXPECT_EQ(PlanarState(*machines[0]), PlanarState(*machines[1]));
  }
}

TEST(RowWritersTest, PlanarStopsAtTheRightEdgeAndTakesTheLowFourBits) {
  Fixture f(screen::kEga, 320, 200);  // mode 0Dh: 320 columns
  f.Row(318, 330, {0x2C, 0x2C, 0x2C, 0x2C});
  f.layer.WriteRow(0);
  EXPECT_EQ(f.machine.LogLines("wr"), (Lines{"wr A000:0027 0C", "wr A000:0027 0C"}));
}

// With more than 16 colours an index shows through the register of its
// nearest EGA colour: white 2Fh through register 1.
TEST(RowWritersTest, PlanarTranslatesIndicesOfALargeTable) {
  Fixture f(screen::kVga, 640, 350);
  ColourTableRecord table;
  table.present = true;
  table.last_index = 255;
  table.colours[0x2F] = {255, 255, 255};
  f.layer.PrepareColours(table);
  f.Row(0, 1, {0x2F});
  f.layer.WriteRow(0);
  EXPECT_EQ(f.machine.LogLines("wr"), (Lines{"wr A000:0000 01"}));
}

TEST(RowWritersTest, DoubledRowFillsTwoRowsWithEachPixelTwice) {
  Fixture f(screen::kVga, 378, 240);
  f.Row(0, 378, {5, 6, 7});  // the doubled picture's rows end at column 700
  f.layer.WriteRow(10);
  Lines writes = f.machine.LogLines("wr");
  ASSERT_EQ(writes.size(), 1280u);  // 640 columns on each of two rows, 700 clipped
  // A bit of the bit mask at a time, 80 bytes each: the first byte's pixels
  // are the first three twice.
  const char* firsts[] = {"05", "05", "06", "06", "07", "07", "00", "00"};
  for (int bit = 0; bit < 8; ++bit) {
    EXPECT_EQ(writes[80 * bit], std::string("wr A000:0320 ") + firsts[bit]) << bit;
    EXPECT_EQ(writes[80 * bit + 79], "wr A000:036F 00") << bit;
  }
  EXPECT_EQ(f.machine.LogLines("out 3CF"), (Lines{"out 3CF 80", "out 3CF 40", "out 3CF 20", "out 3CF 10", "out 3CF 08",
                                                  "out 3CF 04", "out 3CF 02", "out 3CF 01", "out 3CF 80", "out 3CF 40",
                                                  "out 3CF 20", "out 3CF 10", "out 3CF 08", "out 3CF 04", "out 3CF 02",
                                                  "out 3CF 01"}));
  EXPECT_EQ(writes[640], "wr A000:0370 05");
  EXPECT_EQ(writes[639], "wr A000:036F 00");
  EXPECT_EQ(f.layer.row_buffer()[1280], 5);
}

TEST(RowWritersTest, Cga) {
  Fixture f(screen::kCga, 320, 200);
  f.Row(0, 5, {3, 1, 2, 0, 3});
  f.layer.WriteRow(1);
  EXPECT_EQ(f.machine.LogLines("wr"), (Lines{"wr B800:2000 D8", "wr B800:2001 C0"}));

  Fixture two(screen::kCga, 640, 200);
  two.Row(4, 13, {1, 1, 0, 1, 1, 1, 1, 1, 1});
  two.layer.WriteRow(2);
  EXPECT_EQ(two.machine.LogLines("wr"), (Lines{"wr B800:0050 0D", "wr B800:0051 F8"}));

  // A row past the right edge: the line ends with the mode's row.
  Fixture wide(screen::kCga, 320, 200);
  wide.Row(300, 2000, {});
  std::fill(wide.layer.row_buffer(), wide.layer.row_buffer() + 1700, 3);
  wide.layer.WriteRow(0);
  Lines writes = wide.machine.LogLines("wr");
  ASSERT_EQ(writes.size(), 5u);
  EXPECT_EQ(writes.front(), "wr B800:004B FF");
  EXPECT_EQ(writes.back(), "wr B800:004F FF");
}

TEST(RowWritersTest, HerculesLightsOddIndices) {
  Fixture f(screen::kMonochrome, 720, 348);
  f.machine.At(0xB000, 0x2000 + 90) = 0xFF;
  f.Row(0, 3, {2, 3, 0});
  f.layer.WriteRow(5);
  EXPECT_EQ(f.machine.At(0xB000, 0x2000 + 90), 0x5F);  // column 0 dark, 1 lit, 2 dark
  f.Row(716, 730, {1, 1, 1, 1, 1, 1});
  f.layer.WriteRow(0);
  EXPECT_EQ(f.machine.At(0xB000, 89), 0x0F);
  EXPECT_EQ(f.machine.At(0xB000, 90), 0x00);  // nothing wraps into the next row
}

TEST(RowWritersTest, LinearRowAndRowsBelowTheScreen) {
  Fixture f(screen::kVga, 320, 200);
  f.Row(318, 325, {9, 8, 7});
  f.layer.WriteRow(199);
  f.layer.WriteRow(200);  // below the screen: not drawn
  EXPECT_EQ(f.machine.LogLines("wr"), (Lines{"wr A000:F9FE 09", "wr A000:F9FF 08"}));
}

// Banked writes on an ET4000 in 640 x 480.
struct Banked : Fixture {
  explicit Banked(std::uint16_t width = 640, std::uint16_t height = 480) : Fixture(screen::kVga, width, height, kEt4000) {
    Row(0, width, {});
    machine.log_memory = false;
  }
  std::uint8_t& Video(std::uint32_t address) { return machine.At(0xA000, static_cast<std::uint16_t>(address)); }
};

TEST(RowWritersTest, BankedRowSwitchesBankWhereTheAddressCrosses) {
  Banked f;
  for (int i = 0; i < 640; ++i) f.layer.row_buffer()[i] = static_cast<std::uint8_t>(i % 251 + 1);
  f.layer.WriteRow(102);  // starts at 65280
  EXPECT_EQ(f.machine.log, (Lines{"cli", "out 3BF 03", "out 3D8 A0", "out 3CD 11", "sti"}));
  EXPECT_EQ(f.layer.current_bank(), 1);
  EXPECT_EQ(f.Video(65280), 1);    // pixel 0 at the end of bank 0's window
  EXPECT_EQ(f.Video(65535), 256 % 251 + 0);  // pixel 255
  EXPECT_EQ(f.Video(0), 256 % 251 + 1);      // pixel 256 at the start of the window, bank 1

  f.machine.log.clear();
  f.layer.WriteRow(103);
  EXPECT_TRUE(f.machine.log.empty());  // wholly in bank 1: one block move

  // The first pixel in the bank below the current one: switched back first.
  f.layer.WriteRow(102);
  EXPECT_EQ(f.machine.LogLines("out 3CD"), (Lines{"out 3CD 00", "out 3CD 11"}));
}

TEST(RowWritersTest, BankedRowEdges) {
  Banked f(1024, 768);
  f.layer.WriteRow(63);  // ends exactly at 64K: no bank change
  EXPECT_TRUE(f.machine.log.empty());
  EXPECT_EQ(f.layer.current_bank(), 0);

  f.Row(500, 500, {});
  f.layer.WriteRow(300);
  EXPECT_TRUE(f.machine.log.empty());
}

TEST(RowWritersTest, BankSwitchOfEveryChip) {
  struct Case {
    SvgaChipCode chip;
    Lines log;
  };
  const Case cases[] = {
      {kEt3000, {"cli", "out 3CD 5B", "sti"}},
      {kEt4000, {"cli", "out 3BF 03", "out 3D8 A0", "out 3CD 33", "sti"}},
      {kTrident, {"cli", "out 3CE 06", "in 3CF", "out 3CE 06", "out 3CF FF", "out 3C4 0B", "in 3C5", "out 3C4 0E",
                  "out 3C5 01", "sti"}},
      {kParadise, {"cli", "out 3CE 0F", "out 3CF 05", "out 3CE 09", "out 3CF 30", "sti"}},
      {kVideoSeven, {"cli", "out 3C4 06", "out 3C5 EA", "out 3C4 F9", "out 3C5 01", "out 3C4 F6", "in 3C5",
                     "out 3C4 F6", "out 3C5 00", "in 3CC", "out 3C2 FF", "sti"}},
      {kAti, {"cli", "out 1CE B2", "in 1CF", "out 1CE B2", "out 1CF E7", "sti"}},
      {kChipsAndTechnologies, {"cli", "out 46E8 1E", "out 46E9 00", "out 103 80", "out 104 00", "out 46E8 0E",
                               "out 46E9 00", "out 3D6 10", "out 3D7 0C", "sti"}},
      {kAhead, {"cli", "out 3CE 0F", "out 3CF 20", "out 3CE 0D", "out 3CF 33", "sti"}},
      {kEverex, {"cli", "out 3C4 08", "in 3C5", "out 3C4 08", "out 3C5 FF", "in 3CC", "out 3C2 DF", "sti"}},
      {kVesa, {"int 10 ax=4F05 bx=0000 cx=0000 dx=0003"}},
  };
  for (const Case& c : cases) {
    Fixture f(screen::kVga, 640, 480, c.chip);
    f.Row(0, 640, {});
    f.machine.log_memory = false;
    f.layer.WriteRow(308);  // wholly in bank 3
    EXPECT_EQ(f.machine.log, c.log) << FindSvgaChip(c.chip)->name;
  }
}

TEST(RowWritersTest, VesaBankInGranularityUnits) {
  for (auto [granularity, dx] : {std::pair{4, "0010"}, std::pair{64, "0001"}, std::pair{16, "0004"}}) {
    Fixture f(screen::kVga, 640, 480, kVesa);
    // A copy: a structured binding cannot be captured by every compiler.
    f.machine.on_interrupt = [units = granularity](std::uint8_t, pc::Registers& r) {
      if (r.ax == 0x4F01) r.buffer[4] = static_cast<std::uint8_t>(units);
    };
    f.layer.EnterGraphicsMode();
    f.Row(0, 640, {});
    f.machine.log.clear();
    f.machine.log_memory = false;
    f.layer.WriteRow(103);  // wholly in bank 1
    EXPECT_EQ(f.machine.log, (Lines{std::string("int 10 ax=4F05 bx=0000 cx=0000 dx=") + dx}));
  }
}

TEST(RowWritersTest, BiosDotRowWritesEachPixelThroughTheBios) {
  Fixture f(screen::kVga, 800, 600, kParadise);  // 800 x 600 in 16 colours
  f.Row(798, 803, {0x85, 0x02, 0x03});
  f.machine.log.clear();
  f.layer.WriteRow(599);
  EXPECT_EQ(f.machine.log, (Lines{"int 10 ax=0C05 bx=0000 cx=031E dx=0257", "int 10 ax=0C02 bx=0000 cx=031F dx=0257"}));
}

}  // namespace
}  // namespace gifview
