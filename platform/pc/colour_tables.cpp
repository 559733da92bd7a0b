/*
 * Computes the adapters' colours as 6-bit levels, which callers widen for display. The per-colour
 * functions serve single lookups and also feed the 256-entry DAC tables. Each table is built on
 * the first call of its accessor and then shared by reference for the rest of the run.
 */
#include "platform/pc/colour_tables.h"

namespace pc {

// Indexes wrap at 16. Colour 6 has its green halved to 15h, which makes it brown rather than dark
// yellow.
Rgb6 CgaColour(int index) {
  static constexpr std::uint8_t kTable[16][3] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
      {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
      {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
      {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
  const auto& c = kTable[index & 15];
  return {c[0], c[1], c[2]};
}

// Each channel adds 2Ah for its primary bit and 15h for its secondary, 3Fh with both. 14h sets
// primary red and secondary green, giving brown.
Rgb6 EgaColour64(std::uint8_t v) {
  auto level = [](int primary, int secondary) {
    return static_cast<std::uint8_t>(primary * 0x2A + secondary * 0x15);
  };
  return {level((v >> 2) & 1, (v >> 5) & 1), level((v >> 1) & 1, (v >> 4) & 1), level(v & 1, (v >> 3) & 1)};
}

// Bits 3 and 5 are ignored. 14h, brown in EgaColour64, becomes 4 + 8 = 12, light red.
Rgb6 EgaColour200(std::uint8_t v) { return CgaColour((v & 7) + 8 * ((v >> 4) & 1)); }

namespace {

DacTable256 BuildRepeated(Rgb6 (*colour)(std::uint8_t)) {
  DacTable256 table{};
  for (int i = 0; i < 256; ++i) table[i] = colour(static_cast<std::uint8_t>(i & 0x3F));
  return table;
}

DacTable256 BuildDefault256() {
  DacTable256 table{};
  for (int i = 0; i < 16; ++i) table[i] = CgaColour(i);
  static constexpr std::uint8_t kGrey[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                             0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
  for (int i = 0; i < 16; ++i) table[16 + i] = {kGrey[i], kGrey[i], kGrey[i]};
  static constexpr std::uint8_t kRamps[9][5] = {
      {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
      {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
      {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
  // Nine ramps of 24 entries fill 20h to F7h. Each ramp walks round the hue circle from blue, and
  // each group of four leaves out its end level because the next group starts there: red rises 00,
  // 10, 1F, 2F, then the next group opens with 3F.
  int at = 0x20;
  for (const auto& ramp : kRamps) {
    const std::uint8_t lo = ramp[0], hi = ramp[4];
    const std::uint8_t up[4] = {ramp[0], ramp[1], ramp[2], ramp[3]};    // lo..c
    const std::uint8_t down[4] = {ramp[4], ramp[3], ramp[2], ramp[1]};  // hi..a
    for (int k = 0; k < 4; ++k) table[at++] = {up[k], lo, hi};    // red rises
    for (int k = 0; k < 4; ++k) table[at++] = {hi, lo, down[k]};  // blue falls
    for (int k = 0; k < 4; ++k) table[at++] = {hi, up[k], lo};    // green rises
    for (int k = 0; k < 4; ++k) table[at++] = {down[k], hi, lo};  // red falls
    for (int k = 0; k < 4; ++k) table[at++] = {lo, hi, up[k]};    // blue rises
    for (int k = 0; k < 4; ++k) table[at++] = {lo, down[k], hi};  // green falls
  }
  return table;  // F8h-FFh stay black
}

Rgb6 Cga64Entry(std::uint8_t i) { return CgaColour((i & 7) + 8 * ((i >> 4) & 1)); }

}  // namespace

const DacTable256& Cga64Dac() {
  static const DacTable256 table = BuildRepeated(Cga64Entry);
  return table;
}
const DacTable256& Ega64Dac() {
  static const DacTable256 table = BuildRepeated(EgaColour64);
  return table;
}
const DacTable256& Default256Dac() {
  static const DacTable256 table = BuildDefault256();
  return table;
}

}  // namespace pc
