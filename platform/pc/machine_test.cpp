/*
 * Builds machines by name through CreateMachine and examines them from outside, by interrupts,
 * ports and memory, as an emulated program would. Name handling comes first: which spellings are
 * refused or accepted and what the error says. The later tests check that the adapter and option
 * boards show up in the vectors, slot setup registers, video ROM and display generation counter.
 * No machine is shared between tests.
 */
#include "platform/pc/machine.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

TEST(MachineTest, UnknownAdapterNamesTheAcceptedValues) {
  // Each entry breaks one rule: a misspelt adapter, mode 106 beyond the list, an empty list, a
  // trailing comma, an unknown option, or an option with no adapter before it.
  for (const char* name : {"vgaa", "vesa:106", "vesa:", "vesa:101,", "VGAA", "vga+9999", "+xga"}) {
    std::string error;
    EXPECT_EQ(CreateMachine(name, &error), nullptr) << name;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // The message must quote the name as typed, so VGAA may not come back in lower case.
    EXPECT_NE(error.find(std::string("\"") + name + "\""), std::string::npos) << error;
    EXPECT_NE(error.find("hercules-plus"), std::string::npos) << error;
    EXPECT_NE(error.find("everex-trident"), std::string::npos) << error;
    EXPECT_NE(error.find("+8514"), std::string::npos) << error;
  }
  EXPECT_EQ(CreateMachine("nothing", nullptr), nullptr);
}

TEST(MachineTest, EveryListedNameBuildsAMachine) {
  for (const std::string& name : AdapterNames()) {
    if (name.find("LIST") != std::string::npos) continue;
    for (const char* options : {"", "+8514", "+xga", "+xga+8514"}) {
      std::string error;
      EXPECT_NE(CreateMachine(name + options, &error), nullptr) << name << options << ": " << error;
    }
  }
  EXPECT_NE(CreateMachine("vesa-4k:100,105", nullptr), nullptr);
}

TEST(MachineTest, NamesInAnyLetterCase) {
  for (const char* name : {"VGA", "Hercules-Plus", "ET4000+XGA", "VESA:101,103", "Vesa-4K:100"}) {
    std::string error;
    EXPECT_NE(CreateMachine(name, &error), nullptr) << name << ": " << error;
  }
}

TEST(MachineTest, OptionBoardsShowInTheVectorsAndPos) {
  struct Case {
    const char* adapter;
    bool vector_7f;
    bool micro_channel;
  };
  for (const Case c : {Case{"vga", false, false}, Case{"vga+8514", true, false}, Case{"vga+xga", false, true},
                       Case{"hercules+xga+8514", true, true}}) {
    auto m = CreateMachine(c.adapter, nullptr);
    Registers r;
    r.ax = 0x357F;
    m->Interrupt(0x21, r);
    // A loaded interface may sit at offset 0, as 1F00:0000 does, so segment and offset are tested
    // together.
    EXPECT_EQ(r.es != 0 || r.bx != 0, c.vector_7f) << c.adapter;
    r = {};
    r.ax = 0x3515;
    m->Interrupt(0x21, r);
    EXPECT_NE(r.es, 0) << c.adapter;
    r = {};
    r.ax = 0xC400;
    // FFFFh is a marker: without Micro Channel the call must set carry and leave DX alone.
    r.dx = 0xFFFF;
    m->Interrupt(0x15, r);
    EXPECT_EQ(!r.carry, c.micro_channel) << c.adapter;
    EXPECT_EQ(r.dx, c.micro_channel ? 0x0100 : 0xFFFF) << c.adapter;
  }
}

TEST(MachineTest, XgaAnswersInItsSlotOnly) {
  auto m = CreateMachine("vga+xga", nullptr);
  int found = -1;
  for (int slot = 1; slot <= 8; ++slot) {
    Registers r;
    r.ax = 0xC401;
    r.bx = static_cast<std::uint16_t>(slot);
    m->Interrupt(0x15, r);
    // Both reads must fall between C401h and C402h, because the slot answers at these ports only
    // while in setup.
    std::uint16_t id = m->In16(0x100);
    std::uint8_t pos2 = m->In8(0x102);
    r = {};
    r.ax = 0xC402;
    r.bx = static_cast<std::uint16_t>(slot);
    m->Interrupt(0x15, r);
    if (id == 0x8FDB) {
      found = slot;
      // Bits 1-3 of the POS byte pick the register block in steps of 10h: 03h gives 2100h + 02h *
      // 8 = 2110h.
      std::uint16_t io = static_cast<std::uint16_t>(0x2100 + (pos2 & 0x0E) * 8);
      m->Out8(static_cast<std::uint16_t>(io + 0x0A), 0x52);
      std::uint8_t monitor = m->In8(static_cast<std::uint16_t>(io + 0x0B)) & 0x0F;
      EXPECT_NE(monitor, 0);
      EXPECT_NE(monitor, 0x0F);
    } else {
      EXPECT_EQ(id, 0xFFFF);
    }
  }
  EXPECT_GT(found, 0);
  EXPECT_EQ(m->In16(0x100), 0xFFFF);  // nothing in setup
}

TEST(MachineTest, GenerationMovesWithWhatTheMonitorShows) {
  auto m = CreateMachine("vga", nullptr);
  std::uint64_t before = m->DisplayGeneration();
  m->Write8(0x1000, 0, 1);  // conventional memory
  EXPECT_EQ(m->DisplayGeneration(), before);
  EXPECT_EQ(m->Read8(0x1000, 0), 1);
  m->Write8(0xB800, 0, 'A');
  EXPECT_GT(m->DisplayGeneration(), before);
  before = m->DisplayGeneration();
  // Selecting a palette index changes no pixel by itself, yet it must count: the counter may run
  // ahead of the picture but must not miss a change.
  m->Out8(0x3C8, 0);
  EXPECT_GT(m->DisplayGeneration(), before);
}

TEST(MachineTest, VideoRomCarriesTheChipsMarks) {
  auto rom = [](const char* adapter, std::uint16_t offset, std::size_t count) {
    auto m = CreateMachine(adapter, nullptr);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>(m->Read8(0xC000, static_cast<std::uint16_t>(offset + i)));
    return text;
  };
  EXPECT_EQ(rom("vga", 0x1E, 3), "IBM");
  EXPECT_EQ(rom("vga", 0, 2), "\x55\xAA");
  EXPECT_EQ(rom("ati", 0x40, 2), "31");
  EXPECT_NE(rom("vga", 0x40, 2), "31");
  EXPECT_EQ(rom("ahead-b", 0x25, 5), "AHEAD");
  EXPECT_EQ(rom("paradise", 0x7D, 4), "VGA=");
}

}  // namespace
}  // namespace pc
