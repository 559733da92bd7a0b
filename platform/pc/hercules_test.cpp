/*
 * Drives whole machines through ports, memory and INT 10h as a DOS program would, then checks port
 * reads, memory reads, the monitor picture and the observer calls. The helpers replay the register
 * sequences for entering graphics and returning to text, and plot single pixels through the
 * interleaved layout. Each test creates its own machine, so no card state carries over between
 * them.
 */
#include "platform/pc/hercules.h"

#include <gtest/gtest.h>

#include "platform/pc/machine.h"

namespace pc {
namespace {

// Entry 1 is 45 columns of 16 pixels, and entries 6 and 9 are 87 rows of 4 lines, which makes 720
// x 348.
constexpr std::uint8_t kGraphicsCrtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
constexpr std::uint8_t kTextCrtc[12] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};

// 3BFh comes first because the graphics bit of 3B8h has no effect until configuration bit 0 is
// set. The first mode write leaves bit 3 clear, keeping the screen blank while the CRTC is loaded;
// the last one turns video on.
void HerculesGraphics(Machine& m) {
  m.Out8(0x3BF, 0x01);
  m.Out8(0x3B8, 0x02);
  // The low byte goes to 3B4h as the index, then the high byte to 3B5h as its value.
  for (int i = 0; i < 12; ++i) m.Out16(0x3B4, static_cast<std::uint16_t>((kGraphicsCrtc[i] << 8) | i));
  m.Out8(0x3B8, 0x0A);
}
void HerculesText(Machine& m) {
  m.Out8(0x3BF, 0x01);
  m.Out8(0x3B8, 0x20);
  for (int i = 0; i < 12; ++i) m.Out16(0x3B4, static_cast<std::uint16_t>((kTextCrtc[i] << 8) | i));
  m.Out8(0x3B8, 0x28);
}
// The monochrome row writer's read-modify-write of one pixel.
void PutPixel(Machine& m, int x, int y, std::uint8_t colour) {
  // For x = 719, y = 347 this is bank 3 (6000h) plus 86 rows of 90 bytes plus 89, or 7E95h, and
  // the pixel is bit 0.
  const std::uint16_t offset = static_cast<std::uint16_t>(0x2000 * (y % 4) + 90 * (y / 4) + x / 8);
  const std::uint8_t bit = static_cast<std::uint8_t>(1 << (7 - x % 8));
  // With the InColor's starting registers the read gives a 1 for each pixel that is not colour 0,
  // so the neighbours survive the round trip there too.
  std::uint8_t v = m.Read8(0xB000, offset) & static_cast<std::uint8_t>(~bit);
  if (colour & 1) v |= bit;
  m.Write8(0xB000, offset, v);
}
bool Lit(const MonitorPicture& p, int x, int y) { return p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3] != 0; }

TEST(HerculesTest, StatusPortTellsTheCardsApart) {
  struct Case {
    const char* adapter;
    std::uint8_t id;  // bits 4-6
    bool retrace_toggles;
  };
  for (const Case c : {Case{"mda", 0x70, false}, Case{"hercules", 0x00, true}, Case{"hercules-plus", 0x10, true},
                       Case{"incolor", 0x50, true}}) {
    auto m = CreateMachine(c.adapter, nullptr);
    std::uint8_t first = m->In8(0x3BA);
    bool toggled = false;
    // A hundred reads are plenty, as bit 7 changes every four reads on the cards where it moves.
    for (int i = 0; i < 100; ++i) {
      std::uint8_t status = m->In8(0x3BA);
      EXPECT_EQ(status & 0x70, c.id) << c.adapter;
      toggled |= ((status ^ first) & 0x80) != 0;
    }
    EXPECT_EQ(toggled, c.retrace_toggles) << c.adapter;
  }
}

TEST(HerculesTest, ConfigurationPortGatesGraphicsAndPageOne) {
  auto m = CreateMachine("hercules", nullptr);
  m->Out8(0x3B8, 0x0A);
  EXPECT_FALSE(m->Monitor().graphics);  // 3BFh still 0: text only
  m->Write8(0xB800, 0, 0x55);
  EXPECT_EQ(m->Read8(0xB800, 0), 0xFF);  // B800h left to a colour card
  HerculesGraphics(*m);
  MonitorPicture picture = m->Monitor();
  EXPECT_TRUE(picture.graphics);
  EXPECT_EQ(picture.width, 720);
  EXPECT_EQ(picture.height, 348);
  // Bit 0 stays set, so the card remains in graphics while bit 1 opens the upper 32K at B800h.
  m->Out8(0x3BF, 0x03);
  m->Write8(0xB800, 0, 0x55);
  EXPECT_EQ(m->Read8(0xB800, 0), 0x55);
  HerculesText(*m);
  EXPECT_FALSE(m->Monitor().graphics);
}

TEST(HerculesTest, InterleavedRowsBecomePixels) {
  for (const char* adapter : {"hercules", "hercules-plus", "incolor"}) {
    auto m = CreateMachine(adapter, nullptr);
    HerculesGraphics(*m);
    // Colours run 0 to 3, but PutPixel looks only at bit 0, so the odd columns light up.
    for (int x = 0; x < 720; ++x) PutPixel(*m, x, 5, static_cast<std::uint8_t>(x % 4));
    PutPixel(*m, 719, 347, 1);
    MonitorPicture picture = m->Monitor();
    for (int x : {0, 1, 2, 3, 717, 718, 719}) EXPECT_EQ(Lit(picture, x, 5), x % 2 == 1) << adapter << " " << x;
    EXPECT_FALSE(Lit(picture, 1, 4)) << adapter;
    EXPECT_FALSE(Lit(picture, 1, 6)) << adapter;
    EXPECT_TRUE(Lit(picture, 719, 347)) << adapter;
    // Row 5 is bank 1, 90 bytes in.
    EXPECT_EQ(m->Read8(0xB000, 0x2000 + 90) & 0x40, 0x40) << adapter;
  }
}

TEST(HerculesTest, InColorStartsWhiteOnBlackAndHonoursItsRegisters) {
  auto m = CreateMachine("incolor", nullptr);
  HerculesGraphics(*m);
  PutPixel(*m, 0, 0, 1);
  MonitorPicture picture = m->Monitor();
  EXPECT_EQ(picture.rgb[0], 0xFF);
  EXPECT_EQ(picture.rgb[1], 0xFF);
  EXPECT_EQ(picture.rgb[2], 0xFF);
  // Exception register: read back, bit 5 set at start.
  m->Out8(0x3B4, 0x17);
  EXPECT_EQ(m->In8(0x3B5), 0x20);
  // Write colour 4 (red) in write mode 0 with the palette on.
  m->Out16(0x3B4, 0x041A);  // foreground 4, background 0
  m->Out16(0x3B4, 0x3017);  // exception: use the palette
  m->Out8(0x3B4, 0x1C);
  m->In8(0x3B5);  // restart the palette sequence
  // Sixteen writes bring the palette position back to entry 0. In 24h, bits 2 and 5 are the two
  // red bits, AAh + 55h = FFh.
  for (int i = 0; i < 16; ++i) m->Out8(0x3B5, i == 4 ? 0x24 : 0x00);  // entry 4: bright red (rR)
  // Bit 7 of byte 1 is pixel 8. Foreground 4 sets plane 2 alone, so the pixel has colour number 4.
  m->Write8(0xB000, 1, 0x80);
  picture = m->Monitor();
  const std::uint8_t* p = &picture.rgb[8 * 3];
  EXPECT_EQ(p[0], 0xFF);
  EXPECT_EQ(p[1], 0x00);
  EXPECT_EQ(p[2], 0x00);
}

TEST(HerculesTest, MdaMirrorsFourK) {
  auto m = CreateMachine("mda", nullptr);
  // Offset 1000h is masked to 12 bits and lands on offset 0.
  m->Write8(0xB000, 0x1000, 0x41);
  EXPECT_EQ(m->Read8(0xB000, 0x0000), 0x41);
  m->Out8(0x3BF, 0x03);
  m->Out8(0x3B8, 0x0A);
  EXPECT_FALSE(m->Monitor().graphics);
  EXPECT_EQ(m->Monitor().width, 720);
  EXPECT_EQ(m->Monitor().height, 350);
}

class CountingObserver : public MachineObserver {
 public:
  void BeforeModeChange(const Machine& machine) override {
    ++calls;
    // Rendering inside the callback proves that the old mode is still in force at that moment.
    was_graphics = machine.Monitor().graphics;
  }
  int calls = 0;
  bool was_graphics = false;
};

TEST(HerculesTest, ObserverSeesEveryTextGraphicsSwitch) {
  auto m = CreateMachine("hercules", nullptr);
  CountingObserver observer;
  m->SetObserver(&observer);
  HerculesGraphics(*m);
  // Three control writes, but only the first one to 3B8h changes the mode, hence one call.
  EXPECT_EQ(observer.calls, 1);
  EXPECT_FALSE(observer.was_graphics);
  HerculesText(*m);
  EXPECT_EQ(observer.calls, 2);
  EXPECT_TRUE(observer.was_graphics);
  Registers r;
  r.ax = 0x0007;
  m->Interrupt(0x10, r);
  // A BIOS mode set counts even though the card was already in text.
  EXPECT_EQ(observer.calls, 3);
  // The observer is declared after the machine and destroyed before it, so it is detached here to
  // leave no dangling pointer.
  m->SetObserver(nullptr);
}

}  // namespace
}  // namespace pc
