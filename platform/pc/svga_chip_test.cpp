// Each chip model against the detection probes a super-VGA driver runs (in
// the order VESA, 8514/A, XGA, Ahead, Tseng, Everex/Trident, ATI, Video
// Seven, Paradise, Chips and Technologies), and each chip's bank switch.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/pc/machine.h"

namespace pc {
namespace {

std::unique_ptr<Machine> Make(const std::string& name) {
  std::string error;
  auto machine = CreateMachine(name, &error);
  // EXPECT is used because the ASSERT macros of GoogleTest need a function that returns void.
  EXPECT_NE(machine, nullptr) << error;
  return machine;
}

std::uint8_t ReadIndexed(Machine& m, std::uint16_t port, std::uint8_t index) {
  m.Out8(port, index);
  return m.In8(static_cast<std::uint16_t>(port + 1));
}
void WriteIndexed(Machine& m, std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  // The index travels in the low byte and the value in the high byte: index 0Fh with value 20h is
  // sent as 200Fh.
  m.Out16(port, static_cast<std::uint16_t>((value << 8) | index));
}

struct ProbeResult {
  // Stays 0 when no probe matches, and also when an 8514/A or XGA ends the search early.
  int chip = 0;
  std::array<bool, 6> vesa_modes{};
};

// The detection sequence, step by step as a driver performs it.
ProbeResult Detect(Machine& m) {
  ProbeResult result;
  std::array<std::uint8_t, 256> info{};
  Registers r;
  r.ax = 0x4F00;
  r.buffer = info.data();
  r.buffer_size = info.size();
  m.Interrupt(0x10, r);
  if (r.al() == 0x4F && r.ah() == 0x00) {
    std::uint16_t offset = static_cast<std::uint16_t>(info[0x0E] | (info[0x0F] << 8));
    std::uint16_t segment = static_cast<std::uint16_t>(info[0x10] | (info[0x11] << 8));
    // The cap of 100 words ends the scan even if the list has no FFFFh terminator.
    for (int i = 0; i < 100; ++i) {
      std::uint16_t word = static_cast<std::uint16_t>(m.Read8(segment, static_cast<std::uint16_t>(offset + 2 * i)) |
                                                      (m.Read8(segment, static_cast<std::uint16_t>(offset + 2 * i + 1)) << 8));
      if (word == 0xFFFF) break;
      if (word >= 0x100 && word <= 0x105) result.vesa_modes[word - 0x100] = true;
    }
    result.chip = 10;
    return result;
  }
  Registers v;
  v.ax = 0x357F;
  m.Interrupt(0x21, v);
  if (v.es != 0 || v.bx != 0) return result;
  // XGA
  v = {};
  v.ax = 0x3515;
  m.Interrupt(0x21, v);
  if (v.es != 0 || v.bx != 0) {
    Registers c;
    c.ax = 0xC400;
    c.dx = 0xFFFF;
    m.Interrupt(0x15, c);
    if (!c.carry && c.dx != 0xFFFF) {
      const std::uint16_t base = c.dx;
      for (int s = 0; s <= 9; ++s) {
        m.DisableInterrupts();
        Registers p;
        // Pass 0 uses port 94h in place of a slot number; the other passes use the BIOS. Both ways
        // must be undone after the reads, before the next pass.
        if (s == 0) m.Out8(0x94, 0xDF);
        else { p.ax = 0xC401; p.bx = static_cast<std::uint16_t>(s); m.Interrupt(0x15, p); }
        std::uint16_t id = m.In16(base);
        std::uint8_t pos2 = m.In8(static_cast<std::uint16_t>(base + 2));
        std::uint16_t io = static_cast<std::uint16_t>(0x2100 + (pos2 & 0x0E) * 8);
        if (s == 0) m.Out8(0x94, 0xFF);
        else { p = {}; p.ax = 0xC402; p.bx = static_cast<std::uint16_t>(s); m.Interrupt(0x15, p); }
        m.EnableInterrupts();
        if (id >= 0x8FD8 && id <= 0x8FDB) {
          m.Out8(static_cast<std::uint16_t>(io + 0x0A), 0x52);
          std::uint8_t monitor = m.In8(static_cast<std::uint16_t>(io + 0x0B)) & 0x0F;
          if (monitor != 0 && monitor != 0x0F) return result;
        }
      }
    }
  }
  // Ahead
  WriteIndexed(m, 0x3CE, 0x0F, 0x20);
  // This relies on index 0Fh still being selected by the write above.
  std::uint8_t ahead = m.In8(0x3CF);
  if (ahead == 0x20 || ahead == 0x21) {
    result.chip = 8;
    return result;
  }
  // Tseng: both tests always run.
  int tseng = 0;
  {
    std::uint8_t saved = ReadIndexed(m, 0x3D4, 0x33);
    WriteIndexed(m, 0x3D4, 0x33, 0x0A);
    // Two complementary patterns are tried because a register that is absent or fixed could match
    // one by chance, but not both. An undriven port reads FFh, whose low half 0Fh fails at once.
    if ((ReadIndexed(m, 0x3D4, 0x33) & 0x0F) == 0x0A) {
      WriteIndexed(m, 0x3D4, 0x33, 0x05);
      if ((ReadIndexed(m, 0x3D4, 0x33) & 0x0F) == 0x05) {
        WriteIndexed(m, 0x3D4, 0x33, saved);
        ++tseng;
      }
    }
    saved = m.In8(0x3CD);
    m.Out8(0x3CD, 0xAA);
    if (m.In8(0x3CD) == 0xAA) {
      m.Out8(0x3CD, 0x55);
      if (m.In8(0x3CD) == 0x55) {
        m.Out8(0x3CD, saved);
        ++tseng;
      }
    }
  }
  if (tseng) {
    // The number of tests passed is the chip number: 1 for the ET3000, 2 for the ET4000.
    result.chip = tseng;
    return result;
  }
  // Everex / Trident
  Registers e;
  e.ax = 0x7000;
  m.Interrupt(0x10, e);
  if (e.al() == 0x70) {
    // The low digit of DX is ignored, so 6784h counts as 6780h and reports the Trident chip on the
    // board.
    result.chip = ((e.dx & 0xFFF0) == 0x6780 || (e.dx & 0xFFF0) == 0x2360) ? 3 : 9;
    return result;
  }
  std::uint8_t version = ReadIndexed(m, 0x3C4, 0x0B);
  if (version >= 2 && version <= 15) {
    result.chip = 3;
    return result;
  }
  // ATI
  if ((m.Read8(0xC000, 0x40) | (m.Read8(0xC000, 0x41) << 8)) == 0x3133) {
    result.chip = 6;
    return result;
  }
  // Video Seven
  Registers s;
  s.ax = 0x6F00;
  m.Interrupt(0x10, s);
  if (s.bx == 0x5637) {
    result.chip = 5;
    return result;
  }
  // Paradise
  if (ReadIndexed(m, 0x3CE, 0x09) == 0x00) {
    // The Ahead probe wrote 20h here, which leaves a Paradise chip locked and GR09h reading 0.
    // Writing 05h unlocks it, so the bank values below take effect.
    WriteIndexed(m, 0x3CE, 0x0F, 0x05);
    auto swap = [&](std::uint8_t value) {
      // Offset 0FA0h is 4000, just past the 80 * 25 * 2 bytes of a text page, so the visible text
      // is not disturbed.
      std::uint8_t old = m.Read8(0xB800, 0x0FA0);
      m.Write8(0xB800, 0x0FA0, value);
      return old;
    };
    WriteIndexed(m, 0x3CE, 0x09, 0x00);
    std::uint8_t first = swap(0x11);
    WriteIndexed(m, 0x3CE, 0x09, 0x01);
    std::uint8_t second = swap(0x22);
    WriteIndexed(m, 0x3CE, 0x09, 0x00);
    // With working banks the two values lie 4K apart and 11h is still here. Without them the
    // second swap hit the same byte, so this reads 22h and the probe fails. Each swap also puts an
    // old value back.
    std::uint8_t check1 = swap(first);
    WriteIndexed(m, 0x3CE, 0x09, 0x01);
    std::uint8_t check2 = swap(second);
    WriteIndexed(m, 0x3CE, 0x09, 0x00);
    // Needed when there are no banks: second then held 11h, and the last swap wrote it over the
    // original byte.
    m.Write8(0xB800, 0x0FA0, first);
    if (check1 == 0x11 && check2 == 0x22) {
      result.chip = 4;
      return result;
    }
  }
  // Chips and Technologies
  Registers c;
  c.ax = 0x5F00;
  m.Interrupt(0x10, c);
  if (c.al() == 0x5F) result.chip = 7;
  return result;
}

struct DetectionCase {
  const char* adapter;
  int chip;
};

TEST(SvgaDetectionTest, EachMachineAnswersOnlyItsOwnProbe) {
  // The expected numbers encode the probe order. VESA is asked first and wins over an option
  // board, whereas et4000+8514 gives 0 because the 8514/A check returns before the Tseng tests. An
  // empty name behaves like vesa.
  const DetectionCase cases[] = {
      {"vga", 0},           {"et3000", 1},          {"et4000", 2},         {"trident", 3},
      {"paradise", 4},      {"video7", 5},          {"ati", 6},            {"chips", 7},
      {"ahead-a", 8},       {"ahead-b", 8},         {"everex", 9},         {"everex-trident", 3},
      {"vesa", 10},         {"vesa+8514", 10},      {"vesa+xga", 10},      {"et4000+8514", 0},
      {"trident+xga", 0},   {"vga+xga+8514", 0},    {"paradise+8514", 0},  {"", 10},
  };
  for (const auto& c : cases) {
    auto machine = Make(c.adapter);
    EXPECT_EQ(Detect(*machine).chip, c.chip) << c.adapter;
  }
}

TEST(SvgaDetectionTest, VesaListsTheModesItWasGiven) {
  auto machine = Make("vesa:101,103");
  ProbeResult result = Detect(*machine);
  EXPECT_EQ(result.chip, 10);
  // Index is mode minus 100h, so 101 and 103 set entries 1 and 3.
  EXPECT_EQ(result.vesa_modes, (std::array<bool, 6>{false, true, false, true, false, false}));
  result = Detect(*Make("vesa"));
  EXPECT_EQ(result.vesa_modes, (std::array<bool, 6>{true, true, true, true, true, true}));
}

TEST(SvgaDetectionTest, ProbesLeaveTsengRegistersAsTheyFoundThem) {
  auto machine = Make("et4000");
  Registers r;
  r.ax = 0x0003;
  machine->Interrupt(0x10, r);
  // 23h differs from both test patterns, AAh and 55h, so a probe that failed to restore the port
  // would be noticed.
  machine->Out8(0x3CD, 0x23);
  Detect(*machine);
  EXPECT_EQ(machine->In8(0x3CD), 0x23);
  machine = Make("et3000");
  Detect(*machine);
  // Nothing wrote the port beforehand, so 40h has to be the value this machine starts with.
  EXPECT_EQ(machine->In8(0x3CD), 0x40);
}

}  // namespace
}  // namespace pc
