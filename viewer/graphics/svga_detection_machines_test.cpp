// The chip probe on every emulated machine: each chip is found by its own
// probe and by no other, and the option boards stop the search.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/pc/machine.h"
#include "platform/screen/kit/screen_kit.h"
#include "viewer/graphics/svga_chips.h"
#include "viewer/graphics/svga_detection.h"

namespace gifview {
namespace {

// Runs detection on emulated adapters built by name, comparing both the chip code and the six VESA
// mode flags. A "+" name adds option boards: they do not hide a VESA BIOS, but they do hide an
// ET4000, Trident or Paradise. Without a VESA BIOS the flags are expected to stay false.
TEST(SvgaDetectionMachinesTest, EveryEmulatedMachine) {
  struct Case {
    const char* adapter;
    SvgaChipCode chip;
    std::array<bool, 6> vesa_modes;
  };
  constexpr std::array<bool, 6> kNone{};
  constexpr std::array<bool, 6> kAll = {true, true, true, true, true, true};
  // In "vesa:101,103" the listed modes map to flags 1 and 3, counted from 100h. The EGA with an
  // XGA board gives no chip because its display class ends detection first.
  const Case cases[] = {
      {"mda", kNoChip, kNone},          {"hercules", kNoChip, kNone},     {"hercules-plus", kNoChip, kNone},
      {"incolor", kNoChip, kNone},      {"cga", kNoChip, kNone},          {"mcga", kNoChip, kNone},
      {"ega", kNoChip, kNone},          {"ega-mono", kNoChip, kNone},     {"pgc", kNoChip, kNone},
      {"vga", kNoChip, kNone},          {"et3000", kEt3000, kNone},       {"et4000", kEt4000, kNone},
      {"trident", kTrident, kNone},     {"paradise", kParadise, kNone},   {"video7", kVideoSeven, kNone},
      {"ati", kAti, kNone},             {"chips", kChipsAndTechnologies, kNone},
      {"ahead-a", kAhead, kNone},       {"ahead-b", kAhead, kNone},       {"everex", kEverex, kNone},
      {"everex-trident", kTrident, kNone},
      {"vesa", kVesa, kAll},            {"vesa-4k", kVesa, kAll},
      {"vesa:101,103", kVesa, {false, true, false, true, false, false}},
      {"vesa+8514", kVesa, kAll},       {"vesa+xga", kVesa, kAll},        {"vesa+8514+xga", kVesa, kAll},
      {"et4000+8514", kNoChip, kNone},  {"trident+xga", kNoChip, kNone},  {"paradise+xga+8514", kNoChip, kNone},
      {"vga+xga", kNoChip, kNone},      {"ega+xga", kNoChip, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapter);
    std::string error;
    std::unique_ptr<pc::Machine> machine = pc::CreateMachine(c.adapter, &error);
    // A machine that cannot be built ends the whole test with its error, while a wrong chip is
    // reported and the loop continues.
    ASSERT_TRUE(machine) << error;
    std::unique_ptr<screen::ScreenKit> kit = screen::CreateScreenKit(*machine, screen::KitOptions{{"output", "none"}, {}, ""}, &error);
    ASSERT_TRUE(kit) << error;
    // A new detector for each machine, since probe results are cached in it.
    SvgaDetector detector(*machine);
    EXPECT_EQ(detector.DetectSvgaChip(kit->DisplayClass()), c.chip);
    EXPECT_EQ(detector.vesa_mode_present(), c.vesa_modes);
  }
}

}  // namespace
}  // namespace gifview
