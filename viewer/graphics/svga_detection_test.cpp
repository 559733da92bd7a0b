/*
 * Checks the chip probes against a scripted VGA, down to single register bits and BIOS answers.
 * FakeVga hooks the port and interrupt callbacks of a FakeMachine; a test describes registers with
 * Register, plain_keep and fixed_bits, or BIOS replies with Bios, and then runs a detector on it.
 * Besides the chip found, the tests look at the port log and at the stored register values, to
 * show where the search stopped and that changed registers were put back.
 */
#include "viewer/graphics/svga_detection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "viewer/graphics/svga_chips.h"
#include "viewer/test_support.h"

namespace gifview {
namespace {

using testing::FakeMachine;

// A VGA whose index/data registers answer as told: a register given a
// keep-mask stores those bits, every other one reads 00h and drops writes;
// ports that nothing answers read FFh.
struct FakeVga {
  FakeMachine machine;
  std::map<std::uint16_t, std::uint8_t> index;                  // by index port
  // Keyed by index port and register number, so 3CEh with 0Fh is graphics register 0Fh.
  std::map<std::pair<std::uint16_t, std::uint8_t>, std::uint8_t> keep_mask, value;
  std::map<std::uint16_t, std::uint8_t> plain_keep;            // single ports such as 3CDh
  std::map<std::uint16_t, std::uint8_t> plain_value;
  std::map<std::pair<std::uint16_t, std::uint8_t>, std::uint8_t> fixed_bits;  // read-only bits

  // The callbacks capture `this`, so a FakeVga must stay where it was built and not be copied or
  // moved.
  FakeVga() {
    machine.on_out = [this](std::uint16_t port, std::uint8_t v) {
      if (port == 0x3C4 || port == 0x3CE || port == 0x3D4) {
        index[port] = v;
      } else if (port == 0x3C5 || port == 0x3CF || port == 0x3D5) {
        // A data port is one above its index port, hence port - 1 to find the selected register.
        auto key = std::pair<std::uint16_t, std::uint8_t>(port - 1, index[port - 1]);
        if (keep_mask.count(key)) value[key] = v & keep_mask[key];
      } else if (plain_keep.count(port)) {
        plain_value[port] = v & plain_keep[port];
      }
    };
    machine.on_in = [this](std::uint16_t port) -> std::uint8_t {
      if (port == 0x3C5 || port == 0x3CF || port == 0x3D5) {
        auto key = std::pair<std::uint16_t, std::uint8_t>(port - 1, index[port - 1]);
        // Fixed bits are merged in on reading and never enter `value`, so a test can still check
        // exactly what was stored.
        return keep_mask.count(key) ? static_cast<std::uint8_t>(value[key] | fixed_bits[key]) : 0x00;
      }
      if (plain_keep.count(port)) return plain_value[port];
      return 0xFF;
    };
  }
  // The mask applies to later writes; `initial` is stored as given, even in bits the mask would
  // drop.
  void Register(std::uint16_t index_port, std::uint8_t number, std::uint8_t mask, std::uint8_t initial = 0) {
    keep_mask[{index_port, number}] = mask;
    value[{index_port, number}] = initial;
  }
  // BIOS calls: `answer` may change the registers of the calls it knows.
  void Bios(std::function<void(std::uint8_t, pc::Registers&)> answer) { machine.on_interrupt = std::move(answer); }
  // Uses a fresh detector, so cached results of an earlier call play no part.
  SvgaChipCode Detect() {
    SvgaDetector detector(machine);
    return detector.DetectSvgaChip(screen::kVga);
  }
};

TEST(SvgaDetectionTest, NoProbeOnOtherDisplays) {
  FakeVga vga;
  SvgaDetector detector(vga.machine);
  for (screen::DisplayClass display : {screen::kMonochrome, screen::kCga, screen::kMcga, screen::kEga, screen::kPgc}) EXPECT_EQ(detector.DetectSvgaChip(display), kNoChip);
  // An empty log shows that these displays are turned away before the hardware is touched.
  EXPECT_TRUE(vga.machine.log.empty());
}

TEST(SvgaDetectionTest, PlainVgaHasNoChip) {
  FakeVga vga;
  // Each chip test has to fail on its own here: sequencer 0Bh reads 00h, outside 2..15, and port
  // 3CDh reads FFh instead of AAh.
  EXPECT_EQ(vga.Detect(), kNoChip);
}

// A VESA BIOS whose mode list holds `modes` (no FFFFh when `terminated` is false).
void VesaBios(FakeVga& vga, std::vector<std::uint16_t> modes, bool terminated, bool in_block = false) {
  // 22h lies inside the 256-byte information block, while the other list is placed in the video
  // ROM at C000:0100.
  std::uint16_t list_offset = in_block ? 0x22 : 0x0100;
  if (!in_block) {
    for (std::size_t i = 0; i < modes.size(); ++i) {
      vga.machine.At(0xC000, static_cast<std::uint16_t>(list_offset + 2 * i)) = modes[i] & 0xFF;
      vga.machine.At(0xC000, static_cast<std::uint16_t>(list_offset + 2 * i + 1)) = modes[i] >> 8;
    }
    if (terminated) {
      vga.machine.At(0xC000, static_cast<std::uint16_t>(list_offset + 2 * modes.size())) = 0xFF;
      vga.machine.At(0xC000, static_cast<std::uint16_t>(list_offset + 2 * modes.size() + 1)) = 0xFF;
    }
  }
  // Captures by value, because the callback runs after this function has returned and its
  // arguments are gone.
  vga.Bios([=](std::uint8_t number, pc::Registers& r) {
    if (number != 0x10 || r.ax != 0x4F00) return;
    r.ax = 0x004F;
    std::uint8_t* block = r.buffer + r.di;
    std::memcpy(block, "VESA", 4);
    block[0x0E] = list_offset & 0xFF;
    block[0x0F] = list_offset >> 8;
    // Handing back the caller's own ES is what makes the detector read the list from its buffer
    // instead of from machine memory.
    std::uint16_t segment = in_block ? r.es : 0xC000;
    block[0x10] = segment & 0xFF;
    block[0x11] = segment >> 8;
    if (in_block) {
      std::size_t at = list_offset;
      for (std::uint16_t mode : modes) {
        block[at++] = mode & 0xFF;
        block[at++] = mode >> 8;
      }
      // A list in the block gets its terminator whatever `terminated` says.
      block[at++] = 0xFF;
      block[at++] = 0xFF;
    }
  });
}

TEST(SvgaDetectionTest, VesaModeList) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> modes;
    bool terminated, in_block;
    std::array<bool, 6> present;
  };
  std::vector<std::uint16_t> long_list(150, 0x0013);
  // Index 99 is the 100th word, the last one read, so 104h must be found and the 105h after it
  // must not.
  long_list[99] = 0x104;
  long_list[100] = 0x105;  // the 101st word is not read
  // Flags are counted from 100h, so 101h and 103h set flags 1 and 3. Modes 13h and 107h fall
  // outside the range and leave no trace.
  const Case cases[] = {
      {"101h and 103h", {0x101, 0x103}, true, false, {false, true, false, true, false, false}},
      {"all six and others", {0x13, 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x107}, true, false,
       {true, true, true, true, true, true}},
      {"stops at FFFFh", {0x100, 0xFFFF, 0x101}, true, false, {true, false, false, false, false, false}},
      {"at most 100 words", long_list, false, false, {false, false, false, false, true, false}},
      {"list inside the information block", {0x102, 0x105}, true, true, {false, false, true, false, false, true}},
  };
  for (const Case& c : cases) {
    FakeVga vga;
    VesaBios(vga, c.modes, c.terminated, c.in_block);
    SvgaDetector detector(vga.machine);
    EXPECT_EQ(detector.DetectSvgaChip(screen::kVga), kVesa) << c.name;
    EXPECT_EQ(detector.vesa_mode_present(), c.present) << c.name;
  }
}

TEST(SvgaDetectionTest, AnAdapterInterfaceVectorStopsTheSearch) {
  FakeVga vga;
  vga.Register(0x3CE, 0x0F, 0xFF);  // would pass the Ahead probe
  vga.Bios([](std::uint8_t number, pc::Registers& r) {
    if (number == 0x21 && r.ax == 0x357F) { r.es = 0xC000; r.bx = 0x0123; }
  });
  EXPECT_EQ(vga.Detect(), kNoChip);
  // With no write to 3CEh, the Ahead probe, which is the next user of that port, was not reached.
  EXPECT_TRUE(vga.machine.LogLines("out 3CE").empty());
}

TEST(SvgaDetectionTest, XgaWithAMonitorStopsTheSearch) {
  // 0Ah is a monitor, so the XGA ends the search. 00h and 0Fh are not accepted, and detection goes
  // on to the Ahead probe, which the full-width register 0Fh satisfies.
  for (std::uint8_t monitor : {0x0A, 0x00, 0x0F}) {
    FakeVga vga;
    vga.Register(0x3CE, 0x0F, 0xFF);
    // The slot now in setup, or -1. The POS ports answer for slot 4 alone and just between the
    // C401h and C402h calls, so reading outside setup would miss the board.
    int slot = -1;
    vga.Bios([&slot](std::uint8_t number, pc::Registers& r) {
      if (number == 0x21 && r.ax == 0x3515) { r.es = 0xF000; r.bx = 0xF859; }
      if (number == 0x15 && r.ax == 0xC400) { r.dx = 0x0100; r.carry = false; r.ax = 0; }
      if (number == 0x15 && r.ax == 0xC401) slot = r.bl();
      if (number == 0x15 && r.ax == 0xC402) slot = -1;
    });
    // Kept as a copy, since the replacement below passes other ports on to it; calling on_in
    // itself would recurse without end.
    auto base_in = vga.machine.on_in;
    vga.machine.on_in = [&, base_in](std::uint16_t port) -> std::uint8_t {
      // Ports 100h and 101h form the adapter ID 8FDBh, low byte first.
      if (port == 0x100) return slot == 4 ? 0xDB : 0xFF;
      if (port == 0x101) return slot == 4 ? 0x8F : 0xFF;
      if (port == 0x102) return slot == 4 ? 0x04 : 0xFF;  // instance 2: registers at 2120h
      // The monitor code is read from the data port at 2120h + 0Bh.
      if (port == 0x212B) return monitor;
      return base_in(port);
    };
    EXPECT_EQ(vga.Detect(), monitor == 0x0A ? kNoChip : kAhead) << int(monitor);
    // Interrupts are off while a position is in setup.
    std::vector<std::string> cli = vga.machine.LogLines("cli");
    // One CLI is expected per position visited. The board in slot 4 ends the loop after five; a
    // rejected monitor lets it run through 0 to 9.
    EXPECT_EQ(cli.size(), monitor == 0x0A ? 5u : 10u);  // positions 0..4, or all ten
  }
}

TEST(SvgaDetectionTest, ProbesByRegisterBehaviour) {
  struct Case {
    const char* name;
    std::function<void(FakeVga&)> fit;
    SvgaChipCode chip;
  };
  // The masks decide each result. F0h returns the Ahead value 20h unchanged, and fixed bit 0 turns
  // it into 21h. Six bits at 3CDh turn AAh into 2Ah, which fails. One passing Tseng test,
  // whichever it is, means ET3000. The two ROM cases differ in byte order alone.
  const Case cases[] = {
      {"Ahead A", [](FakeVga& v) { v.Register(0x3CE, 0x0F, 0xF0); }, kAhead},
      {"Ahead B", [](FakeVga& v) { v.Register(0x3CE, 0x0F, 0xF0); v.fixed_bits[{0x3CE, 0x0F}] = 0x01; }, kAhead},
      {"graphics 0Fh reading 22h is no Ahead", [](FakeVga& v) { v.Register(0x3CE, 0x0F, 0xF0); v.fixed_bits[{0x3CE, 0x0F}] = 0x02; }, kNoChip},
      {"both Tseng tests", [](FakeVga& v) { v.Register(0x3D4, 0x33, 0x0F); v.plain_keep[0x3CD] = 0xFF; }, kEt4000},
      {"only the 3CDh test", [](FakeVga& v) { v.plain_keep[0x3CD] = 0xFF; }, kEt3000},
      {"only the CRTC 33h test", [](FakeVga& v) { v.Register(0x3D4, 0x33, 0x0F); }, kEt3000},
      {"3CDh keeping six bits is no Tseng", [](FakeVga& v) { v.plain_keep[0x3CD] = 0x3F; }, kNoChip},
      {"Trident version 3", [](FakeVga& v) { v.Register(0x3C4, 0x0B, 0x00, 0x03); v.keep_mask[{0x3C4, 0x0B}] = 0xFF; }, kTrident},
      {"sequencer 0Bh reading 1 is no Trident", [](FakeVga& v) { v.Register(0x3C4, 0x0B, 0xFF, 0x01); }, kNoChip},
      {"sequencer 0Bh reading 16 is no Trident", [](FakeVga& v) { v.Register(0x3C4, 0x0B, 0xFF, 0x10); }, kNoChip},
      {"ATI ROM signature", [](FakeVga& v) { v.machine.At(0xC000, 0x40) = '1'; v.machine.At(0xC000, 0x41) = '3'; }, kNoChip},
      {"ATI ROM signature \"31\"", [](FakeVga& v) { v.machine.At(0xC000, 0x40) = '3'; v.machine.At(0xC000, 0x41) = '1'; }, kAti},
  };
  for (const Case& c : cases) {
    FakeVga vga;
    c.fit(vga);
    EXPECT_EQ(vga.Detect(), c.chip) << c.name;
  }
}

TEST(SvgaDetectionTest, ProbesPutBackWhatTheyChanged) {
  {
    FakeVga ahead;
    ahead.Register(0x3CE, 0x0F, 0xFF, 0x45);
    EXPECT_EQ(ahead.Detect(), kAhead);
    // The probe wrote 20h over the 45h, so this value must come from the restore.
    EXPECT_EQ((ahead.value[{0x3CE, 0x0F}]), 0x45);
  }
  {
    FakeVga tseng;  // CRTC 33h keeps bits 1-3 only: the second write fails
    // 0Ah survives the mask 0Eh, but 05h reads back as 04h. The probe thus fails halfway, after it
    // has changed the register.
    tseng.Register(0x3D4, 0x33, 0x0E, 0x0E);
    // AAh comes back as 0Ah, so the port test fails on its first pattern, and the 03h must still
    // return.
    tseng.plain_keep[0x3CD] = 0x0F;
    tseng.plain_value[0x3CD] = 0x03;
    EXPECT_EQ(tseng.Detect(), kNoChip);
    EXPECT_EQ((tseng.value[{0x3D4, 0x33}]), 0x0E);
    EXPECT_EQ(tseng.plain_value[0x3CD], 0x03);
  }
  {
    FakeVga paradise_lock;  // a locked PR5 stays locked after the swap test
    // The mask 17h drops bit 5, so the Ahead value 20h reads back as 00h and detection carries on
    // to the Paradise test. That one writes 05h here, which must be undone.
    paradise_lock.Register(0x3CE, 0x0F, 0x17, 0x02);
    EXPECT_EQ(paradise_lock.Detect(), kNoChip);
    EXPECT_EQ((paradise_lock.value[{0x3CE, 0x0F}]), 0x02);
  }
}

TEST(SvgaDetectionTest, BiosAnswers) {
  struct Case {
    const char* name;
    std::uint16_t ax;
    std::function<void(pc::Registers&)> answer;
    SvgaChipCode chip;
  };
  // Boards 6781h and 2365h show that the last digit is ignored. 4850h is "HP" in ASCII, a reply to
  // the same call that must not be taken for "V7".
  const Case cases[] = {
      {"Everex", 0x7000, [](pc::Registers& r) { r.set_al(0x70); r.dx = 0x6290; }, kEverex},
      {"Everex board 678h is a Trident", 0x7000, [](pc::Registers& r) { r.set_al(0x70); r.dx = 0x6781; }, kTrident},
      {"Everex board 236h is a Trident", 0x7000, [](pc::Registers& r) { r.set_al(0x70); r.dx = 0x2365; }, kTrident},
      {"Video Seven", 0x6F00, [](pc::Registers& r) { r.bx = 0x5637; }, kVideoSeven},
      {"an HP BIOS is no Video Seven", 0x6F00, [](pc::Registers& r) { r.bx = 0x4850; }, kNoChip},
      {"Chips and Technologies", 0x5F00, [](pc::Registers& r) { r.set_al(0x5F); r.bx = 0x0010; }, kChipsAndTechnologies},
  };
  for (const Case& c : cases) {
    FakeVga vga;
    vga.Bios([&c](std::uint8_t number, pc::Registers& r) {
      // One BIOS function is answered per case; the others return with their registers untouched,
      // so their probes fail.
      if (number == 0x10 && r.ax == c.ax) c.answer(r);
    });
    EXPECT_EQ(vga.Detect(), c.chip) << c.name;
  }
}

TEST(SvgaDetectionTest, ParadiseSwapTest) {
  // With paging, offset 1 moves the cell from B8FA0h to B9FA0h and the two test bytes stay apart.
  // Without it both land in one cell, and the first check reads 22h instead of 11h.
  for (bool paging : {true, false}) {
    FakeVga vga;
    vga.Register(0x3CE, 0x09, 0x7F);
    vga.Register(0x3CE, 0x0F, 0x17, 0x00);
    // While unlocked (PR5 low bits 101b), GR09h adds 4K units to the address.
    vga.machine.address_map = [&vga, paging](std::uint16_t segment, std::uint16_t offset) {
      std::uint32_t linear = (static_cast<std::uint32_t>(segment) << 4) + offset;
      // The mask 17h keeps the 05h written as the unlock value, so paging takes effect during the
      // swap test and ends when the old value returns.
      bool unlocked = (vga.value[{0x3CE, 0x0F}] & 7) == 5;
      if (paging && unlocked) linear += vga.value[{0x3CE, 0x09}] * 4096u;
      return linear;
    };
    vga.machine.At(0xB800, 0x0FA0) = 'x';
    EXPECT_EQ(vga.Detect(), paging ? kParadise : kNoChip);
    // Checked in both runs, because without paging the swaps alone would leave 11h in the cell.
    EXPECT_EQ(vga.machine.At(0xB800, 0x0FA0), 'x');  // the text cell as it was
    EXPECT_EQ((vga.value[{0x3CE, 0x0F}]), 0x00);
    EXPECT_EQ((vga.value[{0x3CE, 0x09}]), 0x00);
  }
}

}  // namespace
}  // namespace gifview
