// Each chip's bank switch, programmed the way a super-VGA driver programs
// it, must make the A000h window reach 64K bank b of linear video memory.

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/machine.h"

namespace pc {
namespace {

// A word write to an index/data port pair puts the low byte in the index port and the high byte in
// the data port after it. Index 0Fh with value 20h goes out as 200Fh.
void WriteIndexed(Machine& m, std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  m.Out16(port, static_cast<std::uint16_t>((value << 8) | index));
}
// Leaves `index` selected. Some callers drop the result, because on the Trident the read itself
// changes the chip's state.
std::uint8_t ReadIndexed(Machine& m, std::uint16_t port, std::uint8_t index) {
  m.Out8(port, index);
  return m.In8(static_cast<std::uint16_t>(port + 1));
}

enum Chip { kEt3000 = 1, kEt4000, kTrident, kParadise, kVideoSeven, kAti, kChips, kAhead, kEverex, kVesa };

// `b` counts 64K banks; each case turns it into the chip's own units and bit places, after any
// unlocking the chip needs. `granularity_kb` matters to kVesa alone.
void SetBank(Machine& m, int chip, int b, std::uint16_t granularity_kb = 64) {
  m.DisableInterrupts();
  switch (chip) {
    case kEt3000:
      // The bank goes into both the read and the write field, so reads follow writes: bank 3 gives
      // 40h | 18h | 03h = 5Bh.
      m.Out8(0x3CD, static_cast<std::uint8_t>(0x40 | ((b & 7) << 3) | (b & 7)));
      break;
    case kEt4000:
      // These two writes are the ET4000's key; they must come before the bank write to 3CDh.
      m.Out8(0x3BF, 0x03);
      m.Out8(0x3D8, 0xA0);
      m.Out8(0x3CD, static_cast<std::uint8_t>(((b & 0x0F) << 4) | (b & 0x0F)));
      break;
    case kTrident: {
      WriteIndexed(m, 0x3CE, 0x06, ReadIndexed(m, 0x3CE, 0x06) | 0x04);
      // Reading the version register selects the new register set, in which 0Eh holds the bank.
      // Bit 1 is written inverted, so bank 3 goes out as 1.
      ReadIndexed(m, 0x3C4, 0x0B);
      WriteIndexed(m, 0x3C4, 0x0E, static_cast<std::uint8_t>(b ^ 0x02));
      break;
    }
    case kParadise:
      WriteIndexed(m, 0x3CE, 0x0F, 0x05);
      // The register counts in 4K steps, so one 64K bank is 16 of them.
      WriteIndexed(m, 0x3CE, 0x09, static_cast<std::uint8_t>(b << 4));
      break;
    case kVideoSeven: {
      // The bank number is split three ways: bit 0 to F9h, bits 2-3 to both halves of F6h's low
      // nibble, bit 1 to Miscellaneous Output bit 5. Bank 4 puts 5 in that nibble. Miscellaneous
      // Output is read at 3CCh but written at 3C2h.
      const int c = b & 0x0F;
      WriteIndexed(m, 0x3C4, 0x06, 0xEA);
      WriteIndexed(m, 0x3C4, 0xF9, static_cast<std::uint8_t>(c & 1));
      std::uint8_t f6 = ReadIndexed(m, 0x3C4, 0xF6);
      WriteIndexed(m, 0x3C4, 0xF6, static_cast<std::uint8_t>((f6 & 0xF0) | (c & 0x0C) | ((c & 0x0C) >> 2)));
      m.Out8(0x3C2, static_cast<std::uint8_t>((m.In8(0x3CC) & 0xDF) | ((c << 4) & 0x20)));
      break;
    }
    case kAti: {
      m.Out8(0x1CE, 0xB2);
      std::uint8_t v = m.In8(0x1CF);
      // Bits 1-4 take the bank; the mask E1h keeps the bits that hold a separate read bank. After
      // a mode set the chip is in single-bank mode, so reads use bits 1-4 too.
      m.Out16(0x1CE, static_cast<std::uint16_t>((((v & 0xE1) | ((b << 1) & 0xFF)) << 8) | 0xB2));
      break;
    }
    case kChips:
      // The extension enable at 103h is reached in setup mode, so 46E8h enters that mode first and
      // leaves it afterwards. The bank register counts in 16K steps, hence the shift by 2.
      m.Out16(0x46E8, 0x001E);
      m.Out16(0x103, 0x0080);
      m.Out16(0x46E8, 0x000E);
      WriteIndexed(m, 0x3D6, 0x10, static_cast<std::uint8_t>(b << 2));
      break;
    case kAhead:
      // Bank writes are dropped until this enable bit is set. Bank 2 then goes out as 22h: version
      // B reads through the low nibble and writes through the high one, version A uses the low one
      // for both.
      WriteIndexed(m, 0x3CE, 0x0F, 0x20);
      WriteIndexed(m, 0x3CE, 0x0D, static_cast<std::uint8_t>((b << 4) | b));
      break;
    case kEverex: {
      WriteIndexed(m, 0x3C4, 0x08, static_cast<std::uint8_t>((ReadIndexed(m, 0x3C4, 0x08) & 0x7F) | ((b & 1) << 7)));
      std::uint8_t misc = m.In8(0x3CC) & 0xDF;
      // Bank bit 1 is stored inverted, so bank 0 sets this bit and bank 2 clears it.
      if (!(b & 2)) misc |= 0x20;
      m.Out8(0x3C2, misc);
      break;
    }
    case kVesa: {
      m.EnableInterrupts();
      Registers r;
      r.ax = 0x4F05;
      r.bx = 0x0000;
      // DX is in granularity units: bank 1 is 1 with 64K units and 16 with 4K units.
      r.dx = static_cast<std::uint16_t>(b * 64 / granularity_kb);
      m.Interrupt(0x10, r);
      EXPECT_EQ(r.ax, 0x004F);
      break;
    }
  }
  m.EnableInterrupts();
}

struct ChipCase {
  const char* adapter;
  int chip;
  std::uint16_t ax;  // the chip's 640 x 480 x 256 mode
  std::uint8_t bl;
  int banks;         // banks the board reaches
};

// Tests below pick entries 2 (trident) and 9 (everex) by position, so keep the order. A 640 x 480
// picture of 307200 bytes reaches into a fifth 64K bank.
constexpr ChipCase kChipCases[] = {
    {"et3000", kEt3000, 0x002E, 0, 5},     {"et4000", kEt4000, 0x002E, 0, 5},
    {"trident", kTrident, 0x005D, 0, 5},   {"paradise", kParadise, 0x005F, 0, 5},
    {"video7", kVideoSeven, 0x6F05, 0x67, 5}, {"ati", kAti, 0x0062, 0, 5},
    {"chips", kChips, 0x0079, 0, 5},       {"ahead-a", kAhead, 0x0061, 0, 5},
    {"ahead-b", kAhead, 0x0061, 0, 5},     {"everex", kEverex, 0x0070, 0x30, 4},
    {"everex-trident", kTrident, 0x005D, 0, 5},
};

void SetChipMode(Machine& m, const ChipCase& c) {
  Registers r;
  r.ax = c.ax;
  r.bx = c.bl;
  m.Interrupt(0x10, r);
}

// The colour the monitor shows at linear address `address` of 640 x 480.
std::array<std::uint8_t, 3> PixelAt(const MonitorPicture& picture, std::uint32_t address) {
  // One byte of video memory is one pixel here, so the address is also the pixel number; it must
  // lie below width times height.
  const std::uint8_t* p = &picture.rgb[address * 3];
  return {p[0], p[1], p[2]};
}

TEST(BankSwitchTest, EachChipReachesBankBThroughTheWindow) {
  for (const auto& c : kChipCases) {
    std::string error;
    auto m = CreateMachine(c.adapter, &error);
    ASSERT_NE(m, nullptr) << error;
    SetChipMode(*m, c);
    MonitorPicture blank = m->Monitor();
    ASSERT_EQ(blank.width, 640) << c.adapter;
    ASSERT_EQ(blank.height, 480) << c.adapter;
    for (int b = 1; b < c.banks; ++b) {
      SetBank(*m, c.chip, b);
      // The offset differs from bank to bank, so a write that lands one bank too low hits a spot
      // no earlier pass has coloured.
      m->Write8(0xA000, static_cast<std::uint16_t>(0x10 + b), static_cast<std::uint8_t>(b + 8));
      // This would also pass if the window had not moved at all; the picture checks below show
      // where the byte really went.
      EXPECT_EQ(m->Read8(0xA000, static_cast<std::uint16_t>(0x10 + b)), b + 8) << c.adapter << " bank " << b;
    }
    MonitorPicture picture = m->Monitor();
    for (int b = 1; b < c.banks; ++b) {
      // Default 256-colour DAC entry b + 8 (a CGA bright colour).
      std::uint32_t address = static_cast<std::uint32_t>(b) * 0x10000 + 0x10 + b;
      EXPECT_NE(PixelAt(picture, address), PixelAt(blank, address)) << c.adapter << " bank " << b;
      EXPECT_EQ(PixelAt(picture, address - 0x10000), PixelAt(blank, address)) << c.adapter << " bank " << b;
    }
  }
}

TEST(BankSwitchTest, ModeSetPutsTheBankBackToZero) {
  for (const auto& c : kChipCases) {
    std::string error;
    auto m = CreateMachine(c.adapter, &error);
    SetChipMode(*m, c);
    SetBank(*m, c.chip, 2);
    SetChipMode(*m, c);
    // Had bank 2 survived the mode set, this byte would land at 20004h and pixel 4 would stay
    // dark.
    m->Write8(0xA000, 0x0004, 0x0F);
    MonitorPicture picture = m->Monitor();
    EXPECT_EQ(PixelAt(picture, 4), (std::array<std::uint8_t, 3>{0xFF, 0xFF, 0xFF})) << c.adapter;
  }
}

TEST(BankSwitchTest, EverexReachesOnly256K) {
  // Two bank bits: bank 4 is bank 0 again.
  auto m = CreateMachine("everex", nullptr);
  SetChipMode(*m, kChipCases[9]);
  SetBank(*m, kEverex, 4);
  m->Write8(0xA000, 0x0000, 0x0F);
  MonitorPicture picture = m->Monitor();
  EXPECT_EQ(PixelAt(picture, 0), (std::array<std::uint8_t, 3>{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(PixelAt(picture, 0x40000), (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST(BankSwitchTest, VesaWindowMovesInGranularityUnits) {
  struct Case {
    const char* adapter;
    std::uint16_t granularity;
    std::uint16_t position_of_bank1;
  };
  for (const Case c : {Case{"vesa", 64, 1}, Case{"vesa-4k", 4, 16}}) {
    auto m = CreateMachine(c.adapter, nullptr);
    Registers r;
    r.ax = 0x4F02;
    r.bx = 0x0101;
    m->Interrupt(0x10, r);
    EXPECT_EQ(r.ax, 0x004F);
    std::array<std::uint8_t, 256> info{};
    r = {};
    r.ax = 0x4F01;
    r.cx = 0x0101;
    r.buffer = info.data();
    r.buffer_size = info.size();
    m->Interrupt(0x10, r);
    EXPECT_EQ(r.ax, 0x004F);
    // Mode information: word 4 is the granularity in KB, words 12h and 14h the width and height,
    // and 07h at offset 2 a window that exists and can be read and written.
    EXPECT_EQ(info[4] | (info[5] << 8), c.granularity);
    EXPECT_EQ(info[0x12] | (info[0x13] << 8), 640);
    EXPECT_EQ(info[0x14] | (info[0x15] << 8), 480);
    EXPECT_EQ(info[0x02], 0x07);
    SetBank(*m, kVesa, 1, c.granularity);
    r = {};
    r.ax = 0x4F05;
    // BH = 1 asks for the window position, returned in DX, instead of setting it.
    r.bx = 0x0100;
    m->Interrupt(0x10, r);
    EXPECT_EQ(r.dx, c.position_of_bank1);
    m->Write8(0xA000, 0, 0x0F);
    EXPECT_EQ(PixelAt(m->Monitor(), 0x10000), (std::array<std::uint8_t, 3>{0xFF, 0xFF, 0xFF})) << c.adapter;
  }
}

TEST(BankSwitchTest, VesaRefusesModesItDoesNotList) {
  auto m = CreateMachine("vesa:101,103", nullptr);
  Registers r;
  r.ax = 0x4F02;
  r.bx = 0x0105;
  m->Interrupt(0x10, r);
  // 014Fh means the function exists but the call failed; the machine must still be in text mode.
  EXPECT_EQ(r.ax, 0x014F);
  EXPECT_FALSE(m->Monitor().graphics);
}

TEST(BankSwitchTest, TridentReadsBackTheBankItself) {
  auto m = CreateMachine("trident", nullptr);
  SetChipMode(*m, kChipCases[2]);
  SetBank(*m, kTrident, 3);
  EXPECT_EQ(ReadIndexed(*m, 0x3C4, 0x0E), 3);
  // A write to the version register selects the old register set.
  WriteIndexed(*m, 0x3C4, 0x0B, 0x00);
  // This goes to the old set's register, so the bank must still be 3 once the read of 0Bh selects
  // the new set again.
  WriteIndexed(*m, 0x3C4, 0x0E, 0x06);
  ReadIndexed(*m, 0x3C4, 0x0B);
  EXPECT_EQ(ReadIndexed(*m, 0x3C4, 0x0E), 3);
}

TEST(BankSwitchTest, BlockMovesFollowTheBank) {
  auto m = CreateMachine("et4000", nullptr);
  Registers r;
  r.ax = 0x0038;  // 1024 x 768 x 256
  m->Interrupt(0x10, r);
  std::vector<std::uint8_t> row(1024);
  for (int i = 0; i < 1024; ++i) row[i] = static_cast<std::uint8_t>(i);
  // The picture fills 12 banks exactly, so its last row starts at 767 * 1024 = BFC00h: bank 11,
  // offset FC00h. The block ends on the window's last byte.
  SetBank(*m, kEt4000, 11);
  m->WriteBlock(0xA000, 0xFC00, row.data(), row.size());  // the last row
  MonitorPicture picture = m->Monitor();
  ASSERT_EQ(picture.width, 1024);
  ASSERT_EQ(picture.height, 768);
  const std::uint8_t* last = &picture.rgb[(767u * 1024u + 15u) * 3];
  EXPECT_EQ(last[0], 0xFF);  // index 15: white
  EXPECT_EQ(last[1], 0xFF);
}

}  // namespace
}  // namespace pc
