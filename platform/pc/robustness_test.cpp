// Whatever a program asks of the machine (any port, any address, any BIOS
// function with any registers, buffers too small or missing), the machine
// stays within its own memory.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/pc/machine.h"

namespace pc {
namespace {

// Feeds each adapter 4000 random calls. The generator is reseeded per adapter and no draw depends
// on what the machine answers, so all adapters face the same sequence; adding a draw shifts
// everything after it. Besides creation and picture size nothing is asserted: a stray access has
// to show up as a crash or in a memory checker.
TEST(RobustnessTest, HostileCallsOnEveryAdapter) {
  std::vector<std::string> names = AdapterNames();
  names.push_back("vesa:101,103+xga+8514");
  for (const std::string& name : names) {
    if (name.find("LIST") != std::string::npos) continue;
    auto m = CreateMachine(name, nullptr);
    ASSERT_NE(m, nullptr) << name;
    std::mt19937 random(1234);
    // Five bytes are too few for an information block, so a BIOS function has to respect
    // buffer_size. Half of the calls pass no buffer.
    std::uint8_t small_buffer[5] = {};
    for (int step = 0; step < 4000; ++step) {
      const unsigned pick = random() % 8;
      if (pick == 0) {
        Registers r;
        static constexpr std::uint16_t kFunctions[] = {0x0000, 0x0013, 0x0012, 0x002E, 0x005D, 0x0062, 0x0070,
                                                       0x0C00, 0x0D00, 0x0E41, 0x0600, 0x0900, 0x1002, 0x1009,
                                                       0x1012, 0x1017, 0x1112, 0x1130, 0x1200, 0x1A00, 0x4F00,
                                                       0x4F01, 0x4F02, 0x4F03, 0x4F05, 0x5F00, 0x6F05, 0x7000};
        // The random part reaches AL only, so the function in AH survives: 1200h with 3Ah becomes
        // 123Ah.
        r.ax = static_cast<std::uint16_t>(kFunctions[random() % std::size(kFunctions)] | (random() % 2 ? random() & 0xFF : 0));
        r.bx = static_cast<std::uint16_t>(random());
        r.cx = static_cast<std::uint16_t>(random());
        r.dx = static_cast<std::uint16_t>(random());
        r.di = static_cast<std::uint16_t>(random() % 8);
        if (random() % 2) {
          r.buffer = small_buffer;
          r.buffer_size = sizeof small_buffer;
        }
        m->Interrupt(static_cast<std::uint8_t>(random() % 3 == 0 ? 0x15 : 0x10), r);
      } else if (pick <= 3) {
        m->Out8(static_cast<std::uint16_t>(0x3B0 + random() % 0x30), static_cast<std::uint8_t>(random()));
      } else if (pick == 4) {
        m->In8(static_cast<std::uint16_t>(random()));
      } else if (pick == 5) {
        // Segments run from A000h to BFFFh, but with a large offset the address reaches CFFEFh,
        // past video memory and into the ROM area.
        m->Write8(static_cast<std::uint16_t>(0xA000 + (random() % 0x2000)), static_cast<std::uint16_t>(random()),
                  static_cast<std::uint8_t>(random()));
      } else if (pick == 6) {
        std::uint8_t block[300];
        for (auto& b : block) b = static_cast<std::uint8_t>(random());
        // Lengths run from 0 to 299, and a high offset makes the block cross the end of its
        // segment.
        m->WriteBlock(static_cast<std::uint16_t>(0xA000 + (random() % 0x2000)), static_cast<std::uint16_t>(random()),
                      block, random() % sizeof block);
      } else {
        m->Read8(static_cast<std::uint16_t>(random()), static_cast<std::uint16_t>(random()));
      }
      if (step % 500 == 0) {
        MonitorPicture picture = m->Monitor();
        EXPECT_EQ(picture.rgb.size(), static_cast<std::size_t>(picture.width) * picture.height * 3) << name;
      }
    }
  }
}

}  // namespace
}  // namespace pc
