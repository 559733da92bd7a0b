/*
 * Drives complete machines through INT 10h, port writes and memory writes, then checks the RGB
 * picture that comes out. Two of the tests repeat the same steps on other adapters, so they also
 * pin down where those agree with the CGA and where they differ. Each machine is created anew, so
 * no state carries over.
 */
#include "platform/pc/cga.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/pc/machine.h"

namespace pc {
namespace {

using Colour = std::array<std::uint8_t, 3>;

// Does no bounds check, so the size of the picture has to be established before a pixel is looked
// up.
Colour PixelOf(const MonitorPicture& picture, int x, int y) {
  const std::uint8_t* p = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
  return {p[0], p[1], p[2]};
}

// Mode 5 tells the adapters apart: colour 2 is light red on the CGA and PGC but light magenta on
// the others.
TEST(CgaTest, FourColourPalettesAfterTheModeSet) {
  struct Case {
    const char* adapter;
    std::uint8_t mode;
    Colour colours[4];
  };
  const Colour black{0, 0, 0}, light_cyan{0x55, 0xFF, 0xFF}, light_red{0xFF, 0x55, 0x55},
      light_magenta{0xFF, 0x55, 0xFF}, white{0xFF, 0xFF, 0xFF};
  const Case cases[] = {
      {"cga", 5, {black, light_cyan, light_red, white}},
      {"cga", 4, {black, light_cyan, light_magenta, white}},
      {"pgc", 5, {black, light_cyan, light_red, white}},
      {"ega", 5, {black, light_cyan, light_magenta, white}},
      {"vga", 5, {black, light_cyan, light_magenta, white}},
      {"mcga", 5, {black, light_cyan, light_magenta, white}},
  };
  for (const auto& c : cases) {
    auto m = CreateMachine(c.adapter, nullptr);
    Registers r;
    // AH = 0 sets the mode, and AL bit 7 clear has the memory wiped, which is why pixel (0, 0)
    // must be black below.
    r.ax = c.mode;
    m->Interrupt(0x10, r);
    // Row 1 lives at B800:2000h; pixel 0 is in bits 7-6.
    m->Write8(0xB800, 0x2000, 0x1B);  // 0, 1, 2, 3
    MonitorPicture picture = m->Monitor();
    ASSERT_EQ(picture.width, 320) << c.adapter;
    ASSERT_EQ(picture.height, 200) << c.adapter;
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelOf(picture, x, 1), c.colours[x]) << c.adapter << " pixel " << x;
    EXPECT_EQ(PixelOf(picture, 0, 0), black) << c.adapter;
  }
}

TEST(CgaTest, TwoColourModeIsBlackAndWhite) {
  for (const char* adapter : {"cga", "ega", "vga"}) {
    auto m = CreateMachine(adapter, nullptr);
    Registers r;
    r.ax = 6;
    m->Interrupt(0x10, r);
    // Row 3 is the second odd row, hence 80 bytes past 2000h; 80h lights only the leftmost of
    // eight pixels.
    m->Write8(0xB800, 80 + 0x2000, 0x80);  // row 3, column 0
    MonitorPicture picture = m->Monitor();
    ASSERT_EQ(picture.width, 640);
    EXPECT_EQ(PixelOf(picture, 0, 3), (Colour{0xFF, 0xFF, 0xFF})) << adapter;
    EXPECT_EQ(PixelOf(picture, 1, 3), (Colour{0, 0, 0})) << adapter;
  }
}

TEST(CgaTest, MemoryIsMirroredAndGraphicsBitsComeFromThePorts) {
  auto m = CreateMachine("cga", nullptr);
  m->Write8(0xBC00, 0x0010, 0x5A);
  EXPECT_EQ(m->Read8(0xB800, 0x0010), 0x5A);
  EXPECT_FALSE(m->Monitor().graphics);
  m->Out8(0x3D8, 0x1A);  // 640-dot graphics, video on
  m->Out8(0x3D9, 0x04);  // red foreground
  m->Write8(0xB800, 0, 0x80);
  MonitorPicture picture = m->Monitor();
  EXPECT_TRUE(picture.graphics);
  EXPECT_EQ(PixelOf(picture, 0, 0), (Colour{0xAA, 0x00, 0x00}));
  Registers r;
  // AH = 0Fh answers from the BIOS data area, which still holds the power-on mode 3.
  r.ax = 0x0F00;
  m->Interrupt(0x10, r);
  EXPECT_EQ(r.al(), 3);  // the BIOS does not know about direct port writes
}

}  // namespace
}  // namespace pc
