/*
 * Runs the video services against a fake machine whose memory, interrupt handler and port handler
 * play the part of different display cards. Each case sets up the fake first and then builds a
 * fresh VideoServices, since detected answers are cached in the object. The detection tests
 * compare the returned class or type, while the switching tests compare the calls and port writes
 * that the fake recorded.
 */
#include "platform/screen/kit/video_services.h"

#include <gtest/gtest.h>

#include "testkit/fake_machine.h"

namespace screen {
namespace {

struct ClassCase {
  const char* name;
  // When false, the fake leaves the registers as they came, as a BIOS without the call would.
  bool has_combination_call;
  std::uint8_t combination_code;
  bool has_ega_call;
  std::uint8_t ega_mono;  // BH of the EGA information call
  std::uint8_t bios_mode;
  DisplayClass expected;
};

TEST(VideoServices, DisplayClassFromTheBios) {
  const ClassCase cases[] = {
      {"VGA colour", true, 0x08, true, 0, 3, kVga},
      {"VGA mono", true, 0x07, true, 1, 7, kVga},
      {"MCGA", true, 0x0B, false, 0, 3, kMcga},
      {"MCGA mono", true, 0x0C, false, 0, 7, kMcga},
      {"PGC", true, 0x06, false, 0, 3, kPgc},
      {"EGA by code", true, 0x05, true, 1, 7, kEga},
      {"CGA by code", true, 0x02, false, 0, 3, kCga},
      {"MDA by code", true, 0x01, false, 0, 7, kMonochrome},
      {"unknown code, colour EGA", true, 0xFF, true, 0, 3, kEga},
      {"colour EGA", false, 0, true, 0, 3, kEga},
      {"mono EGA", false, 0, true, 1, 7, kEga},
      {"colour EGA in mode 7 is not active", false, 0, true, 0, 7, kMonochrome},
      {"mono EGA in mode 3 is not active", false, 0, true, 1, 3, kCga},
      {"CGA", false, 0, false, 0, 3, kCga},
      {"Hercules", false, 0, false, 0, 7, kMonochrome},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::FakeMachine machine;
    // Segment 0040h, offset 49h is linear address 400h + 49h = 449h.
    machine.memory[0x449] = c.bios_mode;
    machine.on_interrupt = [&](std::uint8_t number, pc::Registers& r) {
      if (number != 0x10) return;
      if (r.ax == 0x1A00 && c.has_combination_call) {
        r.set_al(0x1A);
        r.set_bl(c.combination_code);
      }
      if (r.ah() == 0x12 && r.bl() == 0x10 && c.has_ega_call) {
        r.set_bh(c.ega_mono);
        // Any value other than 10h would do here, since the code only looks for a change in BL.
        r.set_bl(0x03);
      }
    };
    VideoServices video(machine);
    EXPECT_EQ(video.DisplayClass(), c.expected);
  }
}

// The fourth case has identity bits that match no listed card and falls back to the plain graphics
// card. The last has InColor bits but a still retrace bit, so it must time out as no Hercules.
TEST(VideoServices, HerculesTypeNeedsATogglingRetraceBit) {
  struct { std::uint8_t id_bits; bool toggles; HerculesType expected; } cases[] = {
      {0x50, true, kHerculesInColor}, {0x10, true, kHerculesPlus}, {0x00, true, kHerculesGraphicsCard},
      {0x70, true, kHerculesGraphicsCard}, {0x50, false, kNoHercules},
  };
  for (const auto& c : cases) {
    testkit::FakeMachine machine;
    // Mode 7 with no interrupt handler gives the monochrome class, without which the status port
    // would not be read.
    machine.memory[0x449] = 7;
    int reads = 0;
    machine.on_in = [&](std::uint16_t port) -> std::uint8_t {
      if (port != 0x3BA) return 0xFF;
      ++reads;
      // Reads 1 to 6 have the bit clear and reads 7 to 13 have it set, so the change shows on the
      // seventh read.
      bool retrace = c.toggles && (reads / 7) % 2 == 1;
      return static_cast<std::uint8_t>(c.id_bits | (retrace ? 0x80 : 0) | 0x01);
    };
    VideoServices video(machine);
    EXPECT_EQ(video.HerculesType(), c.expected) << int(c.id_bits) << " " << c.toggles;
  }
}

TEST(VideoServices, ModeWordCarriesTheSmallFont) {
  testkit::FakeMachine machine;
  VideoServices video(machine);
  machine.memory[0x449] = 3;
  machine.memory[0x484] = 24;
  machine.memory[0x485] = 16;
  EXPECT_EQ(video.CurrentModeWord(), 0x0003);
  machine.memory[0x484] = 49;
  machine.memory[0x485] = 8;
  EXPECT_EQ(video.CurrentModeWord(), 0x0103);
  // The character height is still 8 here, so this shows that the height alone does not set the
  // flag.
  machine.memory[0x484] = 0;  // a CGA BIOS keeps no row count
  EXPECT_EQ(video.CurrentModeWord(), 0x0003);
}

TEST(VideoServices, TextModeLoadsTheSmallFontForTheFlag) {
  testkit::FakeMachine machine;
  VideoServices video(machine);
  video.TextMode(0x0103);
  video.TextMode(0x0007);
  using Call = std::pair<std::uint8_t, std::uint16_t>;
  // The first word needs two calls, mode then font. The second has no flag and makes only one, so
  // nothing carries over from the first.
  EXPECT_EQ(machine.interrupts, (std::vector<Call>{{0x10, 0x0003}, {0x10, 0x1112}, {0x10, 0x0007}}));
}

TEST(VideoServices, HerculesSwitchingWritesThePortSequences) {
  using Writes = std::vector<std::pair<std::uint16_t, std::uint8_t>>;
  // Builds the index and data write pairs for registers 0 upwards, one pair per value.
  auto crtc = [](std::initializer_list<std::uint8_t> values) {
    Writes writes;
    std::uint8_t index = 0;
    for (std::uint8_t v : values) {
      writes.push_back({0x3B4, index++});
      writes.push_back({0x3B5, v});
    }
    return writes;
  };
  Writes graphics = {{0x3BF, 0x01}, {0x3B8, 0x02}};
  for (auto w : crtc({0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00})) graphics.push_back(w);
  graphics.push_back({0x3B8, 0x0A});
  Writes text = {{0x3BF, 0x01}, {0x3B8, 0x20}};
  for (auto w : crtc({0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C})) text.push_back(w);
  text.push_back({0x3B8, 0x28});

  // A plain card and an InColor must get the same writes.
  for (std::uint8_t id : {std::uint8_t{0x00}, std::uint8_t{0x50}}) {
    testkit::FakeMachine machine;
    machine.memory[0x449] = 7;
    int reads = 0;
    // The retrace bit flips on every read, so detection succeeds on its second sample.
    machine.on_in = [&](std::uint16_t) -> std::uint8_t { return (++reads % 2 ? 0x80 : 0) | id; };
    VideoServices video(machine);
    // Detection runs first to show that it writes to no port: the expected list holds only the two
    // switches.
    video.HerculesType();
    video.HerculesGraphics();
    video.HerculesText();
    Writes expected = graphics;
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(machine.port_writes, expected) << int(id);
  }
}

}  // namespace
}  // namespace screen
