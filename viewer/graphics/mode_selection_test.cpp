/*
 * Checks which screen mode the graphics layer picks for a picture and which video BIOS calls then
 * set it. The layer runs on a fake machine and a fake kit whose logs stand in for the hardware and
 * the message output. Picture size, highest colour index, display class and chip go into
 * ChooseGraphicsMode, and the tests compare the ChosenMode it returns. Choosing must leave the
 * machine's log empty; the BIOS calls are looked for after EnterGraphicsMode, which acts on the
 * last choice, so the order is choose, then enter.
 */
#include <gtest/gtest.h>

#include "viewer/graphics/graphics_layer.h"
#include "viewer/test_support.h"

namespace gifview {
namespace {

using W = RowLayout;
constexpr W kPlanar = RowLayout::kPlanar;
constexpr W kDoubled = RowLayout::kDoubled;
constexpr W kCga4 = RowLayout::kCga4;
constexpr W kCga2 = RowLayout::kCga2;
constexpr W kLinear = RowLayout::kLinear;
constexpr W kBanked = RowLayout::kBanked;
constexpr W kBiosDot = RowLayout::kBiosDot;
constexpr W kHercules = RowLayout::kHercules;

// One picture on one display, followed by the mode it must get. The first fields are the input and
// those from mode on are the expected result.
struct Case {
  const char* name;
  screen::DisplayClass display;
  SvgaChipCode chip;
  // last_index is the highest colour index, not a count: 255 stands for 256 colours and 1 for two.
  std::uint16_t width, height, last_index;
  // Permission to double, not the result: most cases pass true and still expect an undoubled mode.
  // For 378x240 on a VGA it decides between 756x480 in mode 18 and plain mode 16.
  bool doubled;
  ModeCode mode;
  // bytes_per_row is the row stride only for the planar and doubled writers. The linear and banked
  // writers step by screen_width, so the 80 beside a 1024-pixel mode is no stride.
  std::uint16_t screen_width, screen_height, colour_count, bytes_per_row;
  W writer;
};

// One flag for each of the codes 241..246, in table order, which for VESA are modes 100h..105h.
const std::array<bool, 6> kAllVesaModes = {true, true, true, true, true, true};

TEST(ModeSelectionTest, EveryDisplayClassAndChip) {
  // Neighbouring sizes pin the limits: on a VGA without a chip, 320x200 gets mode 19 but 321x200
  // gets 16, and a height of 350 stays in 16 while 351 moves to 18. A picture larger than every
  // mode still gets one, as 1024x768 on an EGA gets 640x480.
  const Case cases[] = {
      {"VGA 320x200", screen::kVga, kNoChip, 320, 200, 255, true, 19, 320, 200, 256, 80, kLinear},
      {"VGA 321x200", screen::kVga, kNoChip, 321, 200, 255, true, 16, 640, 350, 16, 80, kPlanar},
      {"VGA 640x350", screen::kVga, kNoChip, 640, 350, 255, true, 16, 640, 350, 16, 80, kPlanar},
      {"VGA 640x351", screen::kVga, kNoChip, 640, 351, 255, true, 18, 640, 480, 16, 80, kPlanar},
      {"VGA two colours 640x200", screen::kVga, kNoChip, 640, 200, 1, true, 6, 640, 200, 16, 80, kCga2},
      {"VGA two colours 641x200", screen::kVga, kNoChip, 641, 200, 1, true, 16, 640, 350, 16, 80, kPlanar},
      {"VGA 378x240 doubled", screen::kVga, kNoChip, 378, 240, 255, true, 18, 756, 480, 16, 80, kDoubled},
      {"VGA 378x240 with D", screen::kVga, kNoChip, 378, 240, 255, false, 16, 640, 350, 16, 80, kPlanar},
      {"EGA 320x200", screen::kEga, kNoChip, 320, 200, 255, true, 13, 320, 200, 16, 40, kPlanar},
      {"EGA 640x480", screen::kEga, kNoChip, 640, 480, 255, true, 18, 640, 480, 16, 80, kPlanar},
      {"EGA 378x240 doubled", screen::kEga, kNoChip, 378, 240, 15, true, 18, 756, 480, 16, 80, kDoubled},
      {"CGA 320x200", screen::kCga, kNoChip, 320, 200, 255, true, 5, 320, 200, 16, 80, kCga4},
      {"CGA 321x100", screen::kCga, kNoChip, 321, 100, 255, true, 6, 640, 200, 16, 80, kCga2},
      {"Monochrome", screen::kMonochrome, kNoChip, 2000, 2000, 255, true, 9, 720, 350, 16, 80, kHercules},
      {"MCGA", screen::kMcga, kNoChip, 320, 200, 255, true, 0, 640, 0, 16, 80, kPlanar},
      {"PGC", screen::kPgc, kNoChip, 320, 200, 255, true, 0, 640, 0, 16, 80, kPlanar},
      {"super-VGA 320x200", screen::kVga, kEt4000, 320, 200, 255, true, 19, 320, 200, 256, 80, kLinear},
      {"super-VGA 321x200", screen::kVga, kEt4000, 321, 200, 255, true, 241, 640, 400, 256, 80, kBanked},
      {"super-VGA 100x601: width not consulted", screen::kVga, kEt4000, 100, 601, 255, true, 246, 1024, 768, 256, 80, kBanked},
      {"super-VGA 640x480", screen::kVga, kTrident, 640, 480, 255, true, 242, 640, 480, 256, 80, kBanked},
      {"super-VGA 800x600", screen::kVga, kAhead, 800, 600, 255, true, 244, 800, 600, 256, 80, kBanked},
      {"super-VGA height above 32767", screen::kVga, kEt4000, 400, 40000, 255, true, 241, 640, 400, 256, 80, kBanked},
      {"super-VGA 378x240 doubled first", screen::kVga, kEt4000, 378, 240, 255, true, 18, 756, 480, 16, 80, kDoubled},
      {"super-VGA 378x240 with D", screen::kVga, kEt4000, 378, 240, 255, false, 241, 640, 400, 256, 80, kBanked},
      {"ET3000 640x400 is 640x350", screen::kVga, kEt3000, 640, 400, 255, true, 241, 640, 350, 256, 80, kBanked},
      {"ET3000 1024x768: 16 colours", screen::kVga, kEt3000, 1024, 768, 255, true, 245, 1024, 768, 16, 80, kBiosDot},
      {"Paradise 1024x768", screen::kVga, kParadise, 1024, 768, 255, true, 245, 1024, 768, 16, 80, kBiosDot},
      {"Paradise 800x600", screen::kVga, kParadise, 800, 600, 255, true, 243, 800, 600, 16, 80, kBiosDot},
      {"Video Seven 1024x768", screen::kVga, kVideoSeven, 1024, 768, 255, true, 245, 1024, 768, 16, 80, kBiosDot},
      {"ATI 640x480", screen::kVga, kAti, 640, 480, 255, true, 242, 640, 480, 256, 80, kBanked},
      {"Chips 800x600", screen::kVga, kChipsAndTechnologies, 800, 600, 255, true, 244, 800, 600, 256, 80, kBanked},
      {"Everex 1024x768", screen::kVga, kEverex, 1024, 768, 255, true, 245, 1024, 768, 16, 80, kBiosDot},
      {"VESA 1024x768", screen::kVga, kVesa, 1024, 768, 255, true, 246, 1024, 768, 256, 80, kBanked},
      {"EGA ignores a chip", screen::kEga, kEt4000, 1024, 768, 255, true, 18, 640, 480, 16, 80, kPlanar},
  };
  for (const Case& c : cases) {
    // A new machine and kit for each case, so the log checks at the end see only this choice.
    testing::FakeMachine machine;
    testing::FakeKit kit;
    kit.display_class = c.display;
    GraphicsLayer layer(machine, kit, {c.doubled, c.chip, kAllVesaModes});
    SCOPED_TRACE(c.name);
    const ChosenMode& chosen = layer.ChooseGraphicsMode(c.width, c.height, c.last_index);
    EXPECT_EQ(chosen.mode, c.mode);
    EXPECT_EQ(chosen.screen_width, c.screen_width);
    EXPECT_EQ(chosen.screen_height, c.screen_height);
    EXPECT_EQ(chosen.colour_count, c.colour_count);
    EXPECT_EQ(chosen.bytes_per_row, c.bytes_per_row);
    EXPECT_EQ(chosen.layout, c.writer);
    // The flag and the layout must agree: doubled is set exactly when the doubling row writer is
    // chosen.
    EXPECT_EQ(chosen.doubled, c.writer == kDoubled);
    std::vector<std::string> expected_lines;
    // In this table only MCGA and PGC expect mode 0, and they must report it; for the others the
    // kit's log has to stay empty.
    if (c.mode == 0) expected_lines = {"line ** Unsupported video system detected **"};
    EXPECT_EQ(kit.log, expected_lines);
    EXPECT_TRUE(machine.log.empty());  // nothing on the screen changes
  }
}

TEST(ModeSelectionTest, VesaWalksDownToTheModesItsBiosLists) {
  testing::FakeMachine machine;
  testing::FakeKit kit;
  GraphicsLayer layer(machine, kit, {true, kVesa, {false, true, false, true, false, false}});  // 101h and 103h
  // 1024x768 asks for 246 (105h). That and 245 (104h) are unlisted, so the choice steps down to
  // 244, which is 103h at 800x600.
  EXPECT_EQ(layer.ChooseGraphicsMode(1024, 768, 255).mode, 244);
  EXPECT_EQ(layer.mode().screen_width, 800);
  // Index 3 is 244 - 241, the entry just chosen.
  EXPECT_EQ(layer.mode_table()[3].ax, 0x103);
  // Each choice starts again from the picture's size: the earlier step down to 244 does not carry
  // over.
  EXPECT_EQ(layer.ChooseGraphicsMode(640, 480, 255).mode, 242);
  // 241 is the floor even unlisted: its mode code is then 0, no usable mode,
  // and no message (the display itself is usable).
  EXPECT_EQ(layer.ChooseGraphicsMode(640, 400, 255).mode, 0);
  EXPECT_TRUE(kit.log.empty());
}

// Each chip's row sets its modes its own way: the BIOS mode in AL, Video
// Seven and Everex with the mode in BL, VESA through 4F02h and then 4F01h
// for the window granularity.
TEST(ModeSelectionTest, EachChipSetsItsModes) {
  struct Case {
    SvgaChipCode chip;
    // The expected registers for the 1024x768 entry the chip has: 246 in 256 colours where
    // present, as on the ET4000 (0038h), otherwise the 16-colour 245, as on the ET3000 (0037h).
    std::string mode_640x480, mode_1024x768;
  };
  const Case cases[] = {
      {kEt3000, "ax=002E bx=0000", "ax=0037 bx=0000"},
      {kEt4000, "ax=002E bx=0000", "ax=0038 bx=0000"},
      {kTrident, "ax=005D bx=0000", "ax=0060 bx=0000"},
      {kParadise, "ax=005F bx=0000", "ax=005D bx=0000"},
      {kVideoSeven, "ax=6F05 bx=0067", "ax=6F05 bx=0065"},
      {kAti, "ax=0062 bx=0000", "ax=0065 bx=0000"},
      {kChipsAndTechnologies, "ax=0079 bx=0000", "ax=0072 bx=0000"},
      {kAhead, "ax=0061 bx=0000", "ax=0063 bx=0000"},
      {kEverex, "ax=0070 bx=0030", "ax=0070 bx=0020"},
      {kVesa, "ax=4F02 bx=0101", "ax=4F02 bx=0105"},
  };
  for (const Case& c : cases) {
    for (auto [height, expected] : {std::pair{480, c.mode_640x480}, std::pair{768, c.mode_1024x768}}) {
      testing::FakeMachine machine;
      testing::FakeKit kit;
      GraphicsLayer layer(machine, kit, {true, c.chip, kAllVesaModes});
      // The width follows from the height at 4:3: 480 gives 640 and 768 gives 1024.
      layer.ChooseGraphicsMode(static_cast<std::uint16_t>(height * 4 / 3), static_cast<std::uint16_t>(height), 255);
      // Choosing alone calls no BIOS, so the int 10 lines read next come from this call.
      layer.EnterGraphicsMode();
      std::vector<std::string> lines = machine.LogLines("int 10");
      // Must be an ASSERT, because lines[0] below would be out of range on an empty log.
      ASSERT_FALSE(lines.empty());
      // Skips the 7 characters of "int 10 " and takes the 15 of "ax=.... bx=....". For Video Seven
      // at 480 the entry is 242, with AX 6F05h and BL 67h, hence "ax=6F05 bx=0067".
      EXPECT_EQ(lines[0].substr(7, 15), expected) << FindSvgaChip(c.chip)->name << " " << height;
      EXPECT_EQ(lines.size(), c.chip == kVesa ? 2u : 1u);
    }
  }
  // The lookup gives null when there is no chip, so the name can be read through its result above
  // only because every case there has a real chip.
  EXPECT_EQ(FindSvgaChip(kNoChip), nullptr);
}

}  // namespace
}  // namespace gifview
