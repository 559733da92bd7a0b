#include "platform/pc/vga.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace pc {
namespace {

using Colour = std::array<std::uint8_t, 3>;

std::unique_ptr<Machine> MakeMachine(const char* name) {
  std::string error;
  auto machine = CreateMachine(name, &error);
  EXPECT_NE(machine, nullptr) << error;
  return machine;
}

void Bios(Machine& machine, std::uint16_t ax, std::uint16_t bx = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  machine.Interrupt(0x10, r);
}

Colour PixelOf(const MonitorPicture& picture, int x, int y) {
  const std::uint8_t* p = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
  return {p[0], p[1], p[2]};
}

// The planar writer: XOR function, write mode 2, then per pixel the bit
// mask, a read to load the latches and a write of the colour.
void EnterPlanar(Machine& m, std::uint8_t mode) {
  Bios(m, mode);
  m.Out16(0x3CE, 0x1803);
  m.Out16(0x3CE, 0x0205);
}
void PutPlanarPixel(Machine& m, int bytes_per_row, int x, int y, std::uint8_t colour) {
  const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
  m.Out16(0x3CE, static_cast<std::uint16_t>((mask << 8) | 0x08));
  const std::uint16_t offset = static_cast<std::uint16_t>(y * bytes_per_row + x / 8);
  m.Read8(0xA000, offset);
  m.Write8(0xA000, offset, colour);
}

TEST(VgaPlanarTest, WriteModeTwoWithXorChangesOnlyTheMaskedPixel) {
  auto m = MakeMachine("vga");
  EnterPlanar(*m, 0x12);
  PutPlanarPixel(*m, 80, 3, 0, 0x0C);  // mask 10h
  PutPlanarPixel(*m, 80, 4, 0, 0xF5);  // bits 4-7 of the CPU byte are ignored
  PutPlanarPixel(*m, 80, 8, 0, 0x09);  // column 8: bit 7 of the next byte
  Registers r;
  r.ax = 0x0D00;
  for (int x : {2, 3, 4, 5, 8}) {
    r.ax = 0x0D00;
    r.cx = static_cast<std::uint16_t>(x);
    r.dx = 0;
    m->Interrupt(0x10, r);
    const int expected = x == 3 ? 0x0C : x == 4 ? 0x05 : x == 8 ? 0x09 : 0;
    EXPECT_EQ(r.al(), expected) << "column " << x;
  }
  // Writing a pixel twice shows the XOR of both colours.
  PutPlanarPixel(*m, 80, 3, 0, 0x06);
  r.ax = 0x0D00;
  r.cx = 3;
  m->Interrupt(0x10, r);
  EXPECT_EQ(r.al(), 0x0A);
  // Through the default palette: colour 0Ah is light green (EGA 3Ah).
  EXPECT_EQ(PixelOf(m->Monitor(), 3, 0), (Colour{0x55, 0xFF, 0x55}));
  EXPECT_EQ(PixelOf(m->Monitor(), 8, 0), (Colour{0x55, 0x55, 0xFF}));
}

TEST(VgaPlanarTest, OtherWriteAndReadModes) {
  auto m = MakeMachine("vga");
  Bios(*m, 0x10);
  // Write mode 0 with set/reset on all planes: colour 0Eh through a mask.
  m->Out16(0x3CE, 0x0E00);
  m->Out16(0x3CE, 0x0F01);
  m->Out16(0x3CE, 0xF008);
  m->Read8(0xA000, 0);
  m->Write8(0xA000, 0, 0x00);
  // Write mode 1 copies the latches to another offset.
  m->Out16(0x3CE, 0x0105);
  m->Read8(0xA000, 0);
  m->Write8(0xA000, 1, 0x00);
  // Read mode 1: colour compare against 0Eh.
  m->Out16(0x3CE, 0x0805);
  m->Out16(0x3CE, 0x0E02);
  EXPECT_EQ(m->Read8(0xA000, 1), 0xF0);
  // Read mode 0 reads the plane GR04 selects.
  m->Out16(0x3CE, 0x0005);
  m->Out16(0x3CE, 0x0004);
  EXPECT_EQ(m->Read8(0xA000, 0), 0x00);
  m->Out16(0x3CE, 0x0304);
  EXPECT_EQ(m->Read8(0xA000, 0), 0xF0);
  // The map mask keeps planes 2 and 3 from a write-mode-0 byte.
  m->Out16(0x3CE, 0x0001);
  m->Out16(0x3CE, 0xFF08);
  m->Out16(0x3C4, 0x0302);
  m->Write8(0xA000, 2, 0xFF);
  Registers r;
  r.ax = 0x0D00;
  r.cx = 16;
  m->Interrupt(0x10, r);
  EXPECT_EQ(r.al(), 0x03);
}

TEST(VgaPlanarTest, BiosWriteDotXorsWhenBitSevenIsSet) {
  auto m = MakeMachine("vesa");
  Bios(*m, 0x4F02, 0x0104);  // 1024 x 768 x 16: planes larger than the window
  Registers r;
  for (std::uint8_t colour : {std::uint8_t{0x13}, std::uint8_t{0x86}}) {
    r.ax = static_cast<std::uint16_t>(0x0C00 | colour);
    r.cx = 1023;
    r.dx = 767;
    m->Interrupt(0x10, r);
  }
  r.ax = 0x0D00;
  m->Interrupt(0x10, r);
  EXPECT_EQ(r.al(), 0x03 ^ 0x06);
  MonitorPicture picture = m->Monitor();
  ASSERT_EQ(picture.width, 1024);
  // Value 5 shows DAC entry AR05 = 05h of the EGA-64 table: magenta.
  EXPECT_EQ(PixelOf(picture, 1023, 767), (Colour{0xAA, 0x00, 0xAA}));
}

TEST(VgaPaletteTest, AttributeAndDacLoads) {
  auto m = MakeMachine("vga");
  EnterPlanar(*m, 0x12);
  PutPlanarPixel(*m, 80, 0, 0, 0x01);
  std::array<std::uint8_t, 17> registers{};
  registers[1] = 0x2A;
  Registers r;
  r.ax = 0x1002;
  r.buffer = registers.data();
  r.buffer_size = registers.size();
  m->Interrupt(0x10, r);
  std::array<std::uint8_t, 3> dac = {0x3F, 0x15, 0xC0};  // upper bits ignored
  r = {};
  r.ax = 0x1012;
  r.bx = 0x2A;
  r.cx = 1;
  r.buffer = dac.data();
  r.buffer_size = dac.size();
  m->Interrupt(0x10, r);
  EXPECT_EQ(PixelOf(m->Monitor(), 0, 0), (Colour{0xFF, 0x55, 0x00}));
  // A block longer than the buffer stops at its end.
  r.cx = 200;
  m->Interrupt(0x10, r);
  r = {};
  r.ax = 0x1015;
  r.bx = 0x2A;
  m->Interrupt(0x10, r);
  EXPECT_EQ(r.dh(), 0x3F);
  EXPECT_EQ(r.ch(), 0x15);
  EXPECT_EQ(r.cl(), 0x00);
}

TEST(VgaPaletteTest, DefaultColoursOfEachMode) {
  struct Case {
    const char* adapter;
    std::uint8_t mode;
    std::uint8_t value;
    Colour shown;
  };
  const Case cases[] = {
      {"vga", 0x0D, 0x0C, {0xFF, 0x55, 0x55}},  // CGA-64 DAC: light red
      {"vga", 0x0D, 0x06, {0xAA, 0x55, 0x00}},  // brown
      {"ega", 0x0D, 0x0C, {0xFF, 0x55, 0x55}},  // 200-line reading of 14h
      {"ega", 0x10, 0x06, {0xAA, 0x55, 0x00}},  // AR06 = 14h in rgbRGB
      {"ega", 0x10, 0x08, {0x55, 0x55, 0x55}},
      {"ega", 0x12, 0x0F, {0xFF, 0xFF, 0xFF}},
      {"vga", 0x12, 0x08, {0x55, 0x55, 0x55}},
      {"vga", 0x13, 0x20, {0x00, 0x00, 0xFF}},
      {"vga", 0x13, 0x28, {0xFF, 0x00, 0x00}},
      {"vga", 0x13, 0x1F, {0xFF, 0xFF, 0xFF}},
      {"vga", 0x13, 0xF8, {0x00, 0x00, 0x00}},
      {"mcga", 0x13, 0x21, {0x41, 0x00, 0xFF}},
  };
  for (const auto& c : cases) {
    auto m = MakeMachine(c.adapter);
    Bios(*m, c.mode);
    Registers r;
    r.ax = static_cast<std::uint16_t>(0x0C00 | c.value);
    m->Interrupt(0x10, r);
    EXPECT_EQ(PixelOf(m->Monitor(), 0, 0), c.shown) << c.adapter << " mode " << int(c.mode) << " value " << int(c.value);
  }
}

TEST(VgaBiosTest, IdentificationCallsAnswerAsEachCardDoes) {
  struct Case {
    const char* adapter;
    std::uint16_t dcc_ax, dcc_bx;  // after AX=1A00h, BX=0
    std::uint16_t ega_bx, ega_cx;  // after AH=12h BL=10h, CX=0
    std::uint8_t mode;             // 0040:0049h
  };
  const Case cases[] = {
      {"mda", 0x1A00, 0x0000, 0x0010, 0x0000, 0x07},
      {"hercules", 0x1A00, 0x0000, 0x0010, 0x0000, 0x07},
      {"incolor", 0x1A00, 0x0000, 0x0010, 0x0000, 0x07},
      {"cga", 0x1A00, 0x0000, 0x0010, 0x0000, 0x03},
      {"pgc", 0x1A1A, 0x0006, 0x0010, 0x0000, 0x03},
      {"mcga", 0x1A1A, 0x000C, 0x0010, 0x0000, 0x03},
      {"ega", 0x1A00, 0x0000, 0x0003, 0x0009, 0x03},
      {"ega-mono", 0x1A00, 0x0000, 0x0103, 0x000B, 0x07},
      {"vga", 0x1A1A, 0x0008, 0x0003, 0x0009, 0x03},
      {"vesa", 0x1A1A, 0x0008, 0x0003, 0x0009, 0x03},
  };
  for (const auto& c : cases) {
    auto m = MakeMachine(c.adapter);
    Registers r;
    r.ax = 0x1A00;
    m->Interrupt(0x10, r);
    EXPECT_EQ(r.ax, c.dcc_ax) << c.adapter;
    EXPECT_EQ(r.bx, c.dcc_bx) << c.adapter;
    r = {};
    r.ax = 0x1200;
    r.bx = 0x0010;
    m->Interrupt(0x10, r);
    EXPECT_EQ(r.bx, c.ega_bx) << c.adapter;
    EXPECT_EQ(r.cx, c.ega_cx) << c.adapter;
    EXPECT_EQ(m->Read8(0x0040, 0x49), c.mode) << c.adapter;
  }
}

TEST(VgaBiosTest, EightByEightFontGivesFortyThreeOrFiftyLines) {
  for (auto [adapter, rows] : {std::pair{"ega", 43}, std::pair{"vga", 50}}) {
    auto m = MakeMachine(adapter);
    Bios(*m, 0x0003);
    Bios(*m, 0x1112, 0x0000);
    EXPECT_EQ(m->Read8(0x0040, 0x84), rows - 1) << adapter;
    EXPECT_EQ(m->Read8(0x0040, 0x85), 8) << adapter;
    EXPECT_EQ(m->Monitor().height, rows * 8) << adapter;
    Bios(*m, 0x0003);
    EXPECT_EQ(m->Read8(0x0040, 0x84), 24) << adapter;
  }
}

TEST(VgaBiosTest, ModesTheCardLacksAreRefused) {
  struct Case {
    const char* adapter;
    std::uint8_t mode;
    bool accepted;
  };
  // An EGA takes mode 12h, as the multisync EGA clones did.
  const Case cases[] = {{"ega", 0x13, false}, {"ega", 0x12, true}, {"mcga", 0x12, false}, {"mcga", 0x13, true},
                        {"mcga", 0x10, false}, {"vga", 0x2E, false}, {"et4000", 0x2E, true}};
  for (const auto& c : cases) {
    auto m = MakeMachine(c.adapter);
    Bios(*m, c.mode);
    EXPECT_EQ(m->Read8(0x0040, 0x49) == c.mode, c.accepted) << c.adapter << " mode " << int(c.mode);
  }
}

TEST(VgaBiosTest, TextServicesWriteTheScreen) {
  auto m = MakeMachine("vga");
  Registers r;
  r.ax = 0x0200;
  r.dx = 0x0504;  // row 5, column 4
  m->Interrupt(0x10, r);
  for (char c : std::string("Hi\r\n")) {
    r = {};
    r.ax = static_cast<std::uint16_t>(0x0E00 | static_cast<std::uint8_t>(c));
    m->Interrupt(0x10, r);
  }
  EXPECT_EQ(m->Read8(0xB800, 5 * 160 + 8), 'H');
  EXPECT_EQ(m->Read8(0xB800, 5 * 160 + 10), 'i');
  r = {};
  r.ax = 0x0300;
  m->Interrupt(0x10, r);
  EXPECT_EQ(r.dx, 0x0600);
  r = {};
  r.ax = 0x0600;
  r.bx = 0x1E00;
  r.dx = 0x184F;
  m->Interrupt(0x10, r);
  EXPECT_EQ(m->Read8(0xB800, 5 * 160 + 8), ' ');
  EXPECT_EQ(m->Read8(0xB800, 5 * 160 + 9), 0x1E);
}

TEST(VgaBiosTest, MonochromeTextIsGrey) {
  for (const char* adapter : {"ega-mono", "vga", "mda"}) {
    auto m = MakeMachine(adapter);
    Bios(*m, 0x0007);
    m->Write8(0xB000, 0, 'A');
    m->Write8(0xB000, 1, 0x0F);
    MonitorPicture picture = m->Monitor();
    EXPECT_FALSE(picture.graphics);
    EXPECT_EQ(picture.width, 720) << adapter;
    EXPECT_EQ(PixelOf(picture, 0, 0), (Colour{0, 0, 0})) << adapter;
    EXPECT_EQ(PixelOf(picture, 3, picture.height / 50), (Colour{0xFF, 0xFF, 0xFF})) << adapter;
  }
}

TEST(VgaPortsTest, UndefinedRegistersDoNotEcho) {
  auto m = MakeMachine("vga");
  const std::pair<std::uint16_t, std::uint8_t> undefined[] = {
      {0x3C4, 0x0B}, {0x3C4, 0x0E}, {0x3C4, 0xF9}, {0x3CE, 0x09}, {0x3CE, 0x0F}, {0x3D4, 0x33}, {0x3D4, 0x3F}};
  for (auto [port, index] : undefined) {
    {
      m->Out16(port, static_cast<std::uint16_t>(0x2000 | index));
      m->Out8(port, index);
      EXPECT_EQ(m->In8(static_cast<std::uint16_t>(port + 1)), 0x00) << port << " " << int(index);
    }
  }
  for (std::uint16_t port : {0x3CD, 0x1CF, 0x3D7, 0x3BF, 0x3B5, 0x104}) EXPECT_EQ(m->In8(port), 0xFF) << port;
  // The attribute controller's flip-flop is reset by reading input status 1.
  m->Out8(0x3C0, 0x01);
  m->In8(0x3DA);
  m->Out8(0x3C0, 0x02);
  m->Out8(0x3C0, 0x15);
  m->Out8(0x3C0, 0x02);
  EXPECT_EQ(m->In8(0x3C1), 0x15);
}

TEST(VgaMemoryTest, LinearBlockMovesAndModeThirteen) {
  auto m = MakeMachine("vga");
  Bios(*m, 0x13);
  std::array<std::uint8_t, 4> row = {0x0F, 0x01, 0x02, 0x04};
  m->WriteBlock(0xA000, 0xFFFE, row.data(), row.size());  // wraps at 64K
  EXPECT_EQ(m->Read8(0xA000, 0xFFFF), 0x01);
  EXPECT_EQ(m->Read8(0xA000, 0x0000), 0x02);
  m->FillBlock(0xA000, 320, 0x0F, 320);
  EXPECT_EQ(PixelOf(m->Monitor(), 319, 1), (Colour{0xFF, 0xFF, 0xFF}));
}

// The write path is taken in when one of its registers changes: a machine
// told each change once must agree with one told every register again before
// each write, for each write mode and logic function, from a column within a
// byte across bytes, on a memory that already holds a pattern. Everything
// the CPU can see afterwards is compared: each plane's bytes, the registers,
// the latches.
struct PlanarRunCase {
  const char* adapter;
  std::uint8_t mode;
  std::uint16_t data_rotate, write_mode, set_reset, enable, map_mask;
};
const PlanarRunCase kPlanarRunCases[] = {
    {"vga", 0x12, 0x1803, 0x0205, 0x0000, 0x0001, 0x0F02},  // the viewer's own: XOR, write mode 2
    {"vga", 0x12, 0x0003, 0x0205, 0x0000, 0x0001, 0x0502},  // replace, two planes only
    {"vga", 0x10, 0x0803, 0x0005, 0x0900, 0x0601, 0x0F02},  // AND, write mode 0, some set/reset
    {"vga", 0x12, 0x1203, 0x0005, 0x0000, 0x0001, 0x0F02},  // OR, rotated by 2
    {"vga", 0x12, 0x0003, 0x0105, 0x0000, 0x0001, 0x0F02},  // write mode 1: the latches
    {"vga", 0x12, 0x0103, 0x0305, 0x0C00, 0x0001, 0x0B02},  // write mode 3
    {"vga", 0x13, 0x1803, 0x0205, 0x0000, 0x0001, 0x0F02},  // not planar: memory is bytes
    {"ega", 0x10, 0x1803, 0x0205, 0x0000, 0x0001, 0x0F02},
    {"et4000", 0x12, 0x1803, 0x0205, 0x0000, 0x0001, 0x0F02},  // a chip that watches the ports
};

// The bit mask register, the latches and each plane's `bytes` bytes from
// segment:from.
std::vector<std::uint8_t> WhatTheCpuSees(Machine& m, std::uint16_t segment, std::uint16_t from, std::uint16_t bytes) {
  std::vector<std::uint8_t> seen;
  m.Out8(0x3CE, 0x08);
  seen.push_back(m.In8(0x3CE));
  seen.push_back(m.In8(0x3CF));
  // The latches, copied by write mode 1 to a spare offset, then the planes.
  m.Out16(0x3CE, 0x0105);
  m.Out16(0x3C4, 0x0F02);
  m.Write8(0xA000, 0x8000, 0);
  for (std::uint16_t plane = 0; plane < 4; ++plane) {
    m.Out16(0x3CE, static_cast<std::uint16_t>((plane << 8) | 0x04));
    seen.push_back(m.Read8(0xA000, 0x8000));
    for (std::uint16_t i = 0; i < bytes; ++i) seen.push_back(m.Read8(segment, static_cast<std::uint16_t>(from + i)));
  }
  return seen;
}
std::vector<std::uint8_t> WhatTheCpuSees(Machine& m, std::uint16_t bytes) { return WhatTheCpuSees(m, 0xA000, 0, bytes); }

TEST(VgaPlanarTest, WritesFollowEachRegisterChange) {
  // Changed after the sixth pixel: the function, the write mode, set/reset
  // and its enable, the map mask, the rotation.
  const std::uint16_t changes[][2] = {{0x3CE, 0x0003}, {0x3CE, 0x0005}, {0x3CE, 0x0A00}, {0x3CE, 0x0F01},
                                      {0x3C4, 0x0302}, {0x3CE, 0x1303}};
  const std::uint8_t colours[] = {0x0C, 0x03, 0xF5, 0x0F, 0x00, 0x09, 0x06, 0x0A, 0x81, 0x07, 0x0E, 0x05, 0x0B};
  for (const PlanarRunCase& c : kPlanarRunCases) {
    for (const auto& change : changes) {
      SCOPED_TRACE(std::string(c.adapter) + " mode " + std::to_string(c.mode) + " rotate/function " +
                   std::to_string(c.data_rotate >> 8) + " write mode " + std::to_string(c.write_mode >> 8) +
                   ", then " + std::to_string(change[0]) + " := " + std::to_string(change[1]));
      std::unique_ptr<Machine> machines[2] = {MakeMachine(c.adapter), MakeMachine(c.adapter)};
      if (!machines[0]) continue;
      std::vector<std::array<std::uint16_t, 2>> registers = {
          {0x3CE, c.data_rotate}, {0x3CE, c.write_mode}, {0x3CE, c.set_reset}, {0x3CE, c.enable}, {0x3C4, c.map_mask}};
      for (auto& m : machines) {
        Bios(*m, c.mode);
        for (std::uint16_t offset = 0; offset < 4; ++offset) m->Write8(0xA000, offset, static_cast<std::uint8_t>(0x5A + offset * 0x31));
        for (const auto& r : registers) m->Out16(r[0], r[1]);
        m->Read8(0xA000, 3);  // latches from elsewhere
      }
      std::uint16_t offset = 0;
      for (std::size_t i = 0; i < std::size(colours); ++i) {
        const std::uint16_t column = static_cast<std::uint16_t>(5 + i);
        if (i == 6) {
          for (auto& r : registers) {
            if (r[0] == change[0] && (r[1] & 0xFF) == (change[1] & 0xFF)) r[1] = change[1];
          }
          for (auto& m : machines) m->Out16(change[0], change[1]);
        }
        for (const auto& r : registers) machines[1]->Out16(r[0], r[1]);
        for (auto& m : machines) {
          m->Out16(0x3CE, static_cast<std::uint16_t>(((0x80 >> (column % 8)) << 8) | 0x08));
          m->Read8(0xA000, offset);
          m->Write8(0xA000, offset, colours[i]);
        }
        if (column % 8 == 7) ++offset;
      }
      EXPECT_EQ(machines[0]->Monitor().rgb, machines[1]->Monitor().rgb);
      EXPECT_EQ(WhatTheCpuSees(*machines[0], 4), WhatTheCpuSees(*machines[1], 4));
    }
  }
}

// A string move whose bytes are each read, then written (which the card does
// at once) against the same bytes read and written one by one: for each write
// mode and logic function (with set/reset, rotation and map mask), each kind of
// bit mask, at the ends of the window and of the planes, with the read bank
// apart from the write bank, and on a chip that watches the ports.
TEST(VgaPlanarTest, AReadThenWriteRunIsTheSameAsItsBytesOneByOne) {
  struct Where {
    const char* what;
    std::uint16_t miscellaneous;  // graphics controller 06h: where the window lies
    std::uint8_t banks, read_back_banks;  // the ET4000's segment select while writing, reading back
    std::uint16_t segment, offset;
  };
  const Where places[] = {
      {"at the start of memory", 0x0506, 0x00, 0x00, 0xA000, 0x0000},
      {"up to the end of the window", 0x0506, 0x00, 0x00, 0xA000, 0xFFE8},
      {"read bank apart from the write bank", 0x0506, 0x10, 0x00, 0xA000, 0x0100},
      {"across the end of the planes (128K window, bank 3)", 0x0106, 0x33, 0x33, 0xAFFF, 0x0008},
  };
  const std::uint8_t colours[24] = {0x0C, 0x03, 0xF5, 0x0F, 0x00, 0x09, 0x06, 0x0A, 0x81, 0x07, 0x0E, 0x05,
                                    0x0B, 0xFF, 0x70, 0x01, 0x02, 0x04, 0x08, 0x3C, 0x5A, 0xA5, 0xC3, 0x99};
  for (const PlanarRunCase& c : kPlanarRunCases) {
    for (std::uint8_t bit_mask : {0xFF, 0x10, 0x00, 0x5A}) {
      for (const Where& where : places) {
        SCOPED_TRACE(std::string(c.adapter) + " mode " + std::to_string(c.mode) + " rotate/function " +
                     std::to_string(c.data_rotate >> 8) + " write mode " + std::to_string(c.write_mode >> 8) +
                     " bit mask " + std::to_string(bit_mask) + ", " + where.what);
        std::unique_ptr<Machine> machines[2] = {MakeMachine(c.adapter), MakeMachine(c.adapter)};
        if (!machines[0]) continue;
        for (auto& m : machines) {
          Bios(*m, c.mode);
          m->Out16(0x3CE, where.miscellaneous);
          m->Out8(0x3CD, where.banks);
          // A different pattern in each plane, around the run too.
          for (std::uint16_t plane = 0; plane < 4; ++plane) {
            m->Out16(0x3C4, static_cast<std::uint16_t>((0x100 << plane) | 0x02));
            for (std::uint16_t i = 0; i < 32; ++i) {
              m->Write8(where.segment, static_cast<std::uint16_t>(where.offset - 4 + i),
                        static_cast<std::uint8_t>(0x5A + i * 0x31 + plane * 0x47));
            }
          }
          for (std::uint16_t value : {c.data_rotate, c.write_mode, c.set_reset, c.enable, c.map_mask}) {
            m->Out16(value == c.map_mask ? 0x3C4 : 0x3CE, value);
          }
          m->Out16(0x3CE, static_cast<std::uint16_t>((bit_mask << 8) | 0x08));
          m->Read8(where.segment, static_cast<std::uint16_t>(where.offset - 3));  // latches from elsewhere
        }
        const std::uint64_t before[2] = {machines[0]->DisplayGeneration(), machines[1]->DisplayGeneration()};
        machines[0]->ReadThenWriteBlock(where.segment, where.offset, colours, std::size(colours));
        machines[1]->Machine::ReadThenWriteBlock(where.segment, where.offset, colours, std::size(colours));
        EXPECT_EQ(machines[0]->DisplayGeneration() - before[0], machines[1]->DisplayGeneration() - before[1]);
        EXPECT_EQ(machines[0]->Monitor().rgb, machines[1]->Monitor().rgb);
        for (auto& m : machines) m->Out8(0x3CD, where.read_back_banks);
        const auto around = static_cast<std::uint16_t>(where.offset - 4);
        EXPECT_EQ(WhatTheCpuSees(*machines[0], where.segment, around, 32),
                  WhatTheCpuSees(*machines[1], where.segment, around, 32));
      }
    }
  }
}

// Video memory that a mode set need not clear (nothing written since) and
// memory that it must: every way of writing it is cleared by the next mode
// set, as on a machine that never wrote it.
TEST(VgaMemoryTest, AModeSetClearsWhateverWasWritten) {
  const std::uint8_t colours[] = {0x0F, 0x0F, 0x0F};
  const std::uint8_t bytes[] = {0x0F, 0x2A, 0x07};
  struct Write {
    const char* what;
    std::uint8_t mode;
    void (*write)(Machine&, const std::uint8_t*, const std::uint8_t*);
  };
  const Write writes[] = {
      {"planar pixels", 0x12, [](Machine& m, const std::uint8_t* c, const std::uint8_t*) {
         EnterPlanar(m, 0x12);
         for (int x = 0; x < 3; ++x) PutPlanarPixel(m, 80, x, 1, c[x]);
       }},
      {"planar byte", 0x10, [](Machine& m, const std::uint8_t*, const std::uint8_t*) { m.Write8(0xA000, 7, 0xFF); }},
      {"planar byte at the end of the picture", 0x12,
       [](Machine& m, const std::uint8_t*, const std::uint8_t*) { m.Write8(0xA000, 80 * 480 - 1, 0xFF); }},
      {"linear byte at the end of the picture", 0x13,
       [](Machine& m, const std::uint8_t*, const std::uint8_t*) { m.Write8(0xA000, 320 * 200 - 1, 0x0F); }},
      {"linear block", 0x13, [](Machine& m, const std::uint8_t*, const std::uint8_t* b) { m.WriteBlock(0xA000, 9, b, 3); }},
      {"linear fill", 0x13, [](Machine& m, const std::uint8_t*, const std::uint8_t*) { m.FillBlock(0xA000, 0, 0x0F, 5); }},
      {"linear byte", 0x13, [](Machine& m, const std::uint8_t*, const std::uint8_t*) { m.Write8(0xA000, 1, 0x0F); }},
      {"write dot", 0x12, [](Machine& m, const std::uint8_t*, const std::uint8_t*) { Bios(m, 0x0C0F); }},
      {"text memory", 0x03, [](Machine& m, const std::uint8_t*, const std::uint8_t* b) { m.WriteBlock(0xB800, 0, b, 3); }},
      {"teletype", 0x03, [](Machine& m, const std::uint8_t*, const std::uint8_t*) { Bios(m, 0x0E41, 0x0007); }},
      {"CGA memory", 0x04, [](Machine& m, const std::uint8_t*, const std::uint8_t*) { m.Write8(0xB800, 0, 0xFF); }},
  };
  for (const Write& w : writes) {
    for (std::uint8_t next : {w.mode, std::uint8_t{0x03}, std::uint8_t{0x12}, std::uint8_t{0x13}}) {
      SCOPED_TRACE(std::string(w.what) + ", then mode " + std::to_string(next));
      auto written = MakeMachine("vga");
      auto fresh = MakeMachine("vga");
      Bios(*written, w.mode);
      w.write(*written, colours, bytes);
      ASSERT_NE(written->Monitor().rgb, [&] {
        Bios(*fresh, w.mode);
        return fresh->Monitor().rgb;
      }());
      Bios(*written, next);
      Bios(*fresh, next);
      EXPECT_EQ(written->Monitor().rgb, fresh->Monitor().rgb);
    }
  }
}

}  // namespace
}  // namespace pc
