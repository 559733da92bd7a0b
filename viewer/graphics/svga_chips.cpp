// The super-VGA chip table: each chip's mode numbers and bank switch.
//
// Index/data register pairs are written as one 16-bit OUT of
// (value shl 8) or index; interrupts are off from the first port access to
// the last, so that no handler changes an index register in between.

#include "viewer/graphics/svga_chips.h"

#include <algorithm>
#include <array>

namespace gifview {
namespace {

// Holds one table row per adapter, pairing its mode numbers with a function that moves the 64K
// display window, and looks rows up by code. Mode and Mode640x350 build the entries at compile
// time, deriving size and colours from the mode code. The register-level bank functions share
// OutIndexed and InIndexed and hold an InterruptsOff while they run. VesaBank goes through the
// BIOS instead and is the one that uses the granularity argument; the others take it to fit the
// BankSwitch signature.
constexpr ChipModeEntry Mode(ModeCode code, std::uint16_t ax, std::uint8_t bl = 0) {
  bool sixteen = code == kSvga800x600x16 || code == kSvga1024x768x16;
  // The comparisons rely on the numeric order of the mode codes, with larger pictures at higher
  // codes. Renumbering the codes would give wrong sizes here.
  std::uint16_t width = code >= kSvga1024x768x16 ? 1024 : code >= kSvga800x600x16 ? 800 : 640;
  std::uint16_t height = code >= kSvga1024x768x16 ? 768 : code >= kSvga800x600x16 ? 600 : code == kSvga640x480 ? 480 : 400;
  return ChipModeEntry{code, ax, bl, static_cast<std::uint16_t>(sixteen ? 16 : 256), width, height};
}
// The ET3000's 241 is 640 x 350.
constexpr ChipModeEntry Mode640x350(std::uint16_t ax) {
  ChipModeEntry entry = Mode(kSvga640x400, ax);
  entry.height = 350;
  return entry;
}
constexpr ChipModeEntry kAbsent{};

void OutIndexed(pc::Machine& machine, std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  machine.Out16(port, static_cast<std::uint16_t>((value << 8) | index));
}

// Leaves `index` selected. The two accesses must not be separated by a handler that uses the same
// port, so callers hold an InterruptsOff.
std::uint8_t InIndexed(pc::Machine& machine, std::uint16_t port, std::uint8_t index) {
  machine.Out8(port, index);
  return machine.In8(static_cast<std::uint16_t>(port + 1));
}

// CLI for the life of the object, then STI.
class InterruptsOff {
 public:
  explicit InterruptsOff(pc::Machine& machine) : machine_(machine) { machine_.DisableInterrupts(); }
  // Turns interrupts on whatever their state was before, so two of these must not nest: the inner
  // one would end the outer one's protection.
  ~InterruptsOff() { machine_.EnableInterrupts(); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  pc::Machine& machine_;
};

// The bank goes into two three-bit fields, so 5 gives 40h + 28h + 05h = 6Dh. Banks above 7 wrap: 8
// selects 0.
void Et3000Bank(pc::Machine& machine, std::uint8_t b, std::uint16_t) {
  InterruptsOff off(machine);
  machine.Out8(0x3CD, static_cast<std::uint8_t>(0x40 | ((b & 7) << 3) | (b & 7)));
}

void Et4000Bank(pc::Machine& machine, std::uint8_t b, std::uint16_t) {
  InterruptsOff off(machine);
  // These two writes are the ET4000's key; its extended registers ignore changes until it has been
  // given, so they come before 3CDh.
  machine.Out8(0x3BF, 0x03);
  machine.Out8(0x3D8, 0xA0);
  machine.Out8(0x3CD, static_cast<std::uint8_t>(((b & 0x0F) << 4) | (b & 0x0F)));
}

// Bit 1 of the bank is written inverted: bank 0 goes out as 2, bank 3 as 1. The read of 0Bh must
// stay ahead of the write to 0Eh although its result is dropped.
void TridentBank(pc::Machine& machine, std::uint8_t b, std::uint16_t) {
  InterruptsOff off(machine);
  std::uint8_t miscellaneous = InIndexed(machine, 0x3CE, 0x06);
  OutIndexed(machine, 0x3CE, 0x06, miscellaneous | 0x04);
  InIndexed(machine, 0x3C4, 0x0B);  // selects the new-mode registers
  OutIndexed(machine, 0x3C4, 0x0E, b ^ 0x02);
}

// Register 0Fh is unlocked first, then 09h takes the bank in 4K units: bank 3 becomes 30h, 48 x 4K
// = 192K. Banks from 16 up lose their high bits.
void ParadiseBank(pc::Machine& machine, std::uint8_t b, std::uint16_t) {
  InterruptsOff off(machine);
  OutIndexed(machine, 0x3CE, 0x0F, 0x05);
  OutIndexed(machine, 0x3CE, 0x09, static_cast<std::uint8_t>(b << 4));
}

// Spreads a four-bit bank over three registers. Bank 6 (0110b) puts 0 in F9h, 0101b in the low
// half of F6h, where bits 2-3 are repeated in bits 0-1, and sets bit 5 of the miscellaneous output
// register.
void VideoSevenBank(pc::Machine& machine, std::uint8_t b, std::uint16_t) {
  InterruptsOff off(machine);
  std::uint8_t c = b & 0x0F;
  OutIndexed(machine, 0x3C4, 0x06, 0xEA);
  OutIndexed(machine, 0x3C4, 0xF9, c & 1);
  std::uint8_t f6 = InIndexed(machine, 0x3C4, 0xF6);
  OutIndexed(machine, 0x3C4, 0xF6, static_cast<std::uint8_t>((f6 & 0xF0) | (c & 0x0C) | ((c & 0x0C) >> 2)));
  // The miscellaneous output register is read at 3CCh but written at 3C2h.
  std::uint8_t misc = machine.In8(0x3CC);
  machine.Out8(0x3C2, static_cast<std::uint8_t>((misc & 0xDF) | ((c << 4) & 0x20)));
}

// The bank sits in bits 1-4 and the mask E1h keeps the rest. Banks must stay within 0..15, since
// 16 would reach bit 5.
void AtiBank(pc::Machine& machine, std::uint8_t b, std::uint16_t) {
  InterruptsOff off(machine);
  std::uint8_t v = InIndexed(machine, 0x1CE, 0xB2);
  OutIndexed(machine, 0x1CE, 0xB2, static_cast<std::uint8_t>((v & 0xE1) | ((b << 1) & 0xFF)));
}

void ChipsAndTechnologiesBank(pc::Machine& machine, std::uint8_t b, std::uint16_t) {
  InterruptsOff off(machine);
  // Setup mode is entered, the extended registers are enabled through 103h, and setup mode is left
  // again, in that order, before 3D6h is used.
  machine.Out16(0x46E8, 0x001E);
  machine.Out16(0x103, 0x0080);
  machine.Out16(0x46E8, 0x000E);
  // The register counts 16K units, so bank 3 becomes 12.
  OutIndexed(machine, 0x3D6, 0x10, static_cast<std::uint8_t>(b << 2));
}

void AheadBank(pc::Machine& machine, std::uint8_t b, std::uint16_t) {
  InterruptsOff off(machine);
  OutIndexed(machine, 0x3CE, 0x0F, 0x20);
  OutIndexed(machine, 0x3CE, 0x0D, static_cast<std::uint8_t>((b << 4) | b));
}

// Handles banks 0..3. Bit 0 goes to bit 7 of sequencer 08h; bit 1 goes inverted to bit 5 of the
// miscellaneous output, so bank 0 sets that bit and bank 2 clears it.
void EverexBank(pc::Machine& machine, std::uint8_t b, std::uint16_t) {
  InterruptsOff off(machine);
  std::uint8_t sr08 = InIndexed(machine, 0x3C4, 0x08);
  OutIndexed(machine, 0x3C4, 0x08, static_cast<std::uint8_t>((sr08 & 0x7F) | ((b & 1) << 7)));
  std::uint8_t misc = machine.In8(0x3CC) & 0xDF;
  if ((b & 2) == 0) misc |= 0x20;
  machine.Out8(0x3C2, misc);
}

// The window position in granularity units, through the BIOS (no CLI).
void VesaBank(pc::Machine& machine, std::uint8_t b, std::uint16_t granularity_kb) {
  pc::Registers registers;
  registers.ax = 0x4F05;
  registers.bx = 0x0000;  // set window A
  // A reported granularity of 0 would divide by zero, so it counts as 64K. Bank 3 is position 48
  // with 4K granularity and 3 with 64K.
  std::uint16_t granularity = granularity_kb != 0 ? granularity_kb : 64;
  registers.dx = static_cast<std::uint16_t>(b * 64u / granularity);
  machine.Interrupt(0x10, registers);
}

// Entries stand in order of mode code, 241 to 246, and kAbsent holds the place of a mode the chip
// lacks. Rows are found by their code, not by position.
constexpr std::array<SvgaChip, 10> kChips = {{
    {kEt3000, "Tseng Labs ET3000",
     {Mode640x350(0x002D), Mode(242, 0x002E), Mode(243, 0x0029), Mode(244, 0x0030), Mode(245, 0x0037), kAbsent},
     Et3000Bank},
    {kEt4000, "Tseng Labs ET4000",
     {Mode(241, 0x002F), Mode(242, 0x002E), Mode(243, 0x0029), Mode(244, 0x0030), Mode(245, 0x0037),
      Mode(246, 0x0038)},
     Et4000Bank},
    {kTrident, "Trident",
     {Mode(241, 0x005C), Mode(242, 0x005D), Mode(243, 0x005B), Mode(244, 0x005E), Mode(245, 0x005F),
      Mode(246, 0x0060)},
     TridentBank},
    {kParadise, "Paradise (Western Digital)",
     {Mode(241, 0x005E), Mode(242, 0x005F), Mode(243, 0x0058), kAbsent, Mode(245, 0x005D), kAbsent},
     ParadiseBank},
    // AX 6F05h, the mode in BL
    {kVideoSeven, "Video Seven",
     {Mode(241, 0x6F05, 0x66), Mode(242, 0x6F05, 0x67), Mode(243, 0x6F05, 0x62), Mode(244, 0x6F05, 0x69),
      Mode(245, 0x6F05, 0x65), kAbsent},
     VideoSevenBank},
    {kAti, "ATI",
     {Mode(241, 0x0061), Mode(242, 0x0062), Mode(243, 0x0054), Mode(244, 0x0063), Mode(245, 0x0065), kAbsent},
     AtiBank},
    {kChipsAndTechnologies, "Chips and Technologies",
     {Mode(241, 0x0078), Mode(242, 0x0079), Mode(243, 0x0070), Mode(244, 0x007B), Mode(245, 0x0072), kAbsent},
     ChipsAndTechnologiesBank},
    {kAhead, "Ahead",
     {Mode(241, 0x0060), Mode(242, 0x0061), Mode(243, 0x006A), Mode(244, 0x0062), Mode(245, 0x0074),
      Mode(246, 0x0063)},
     AheadBank},
    // AX 0070h, the mode in BL
    {kEverex, "Everex",
     {Mode(241, 0x0070, 0x14), Mode(242, 0x0070, 0x30), Mode(243, 0x0070, 0x02), Mode(244, 0x0070, 0x31),
      Mode(245, 0x0070, 0x20), kAbsent},
     EverexBank},
    // The VESA mode numbers
    {kVesa, "VESA BIOS",
     {Mode(241, 0x0100), Mode(242, 0x0101), Mode(243, 0x0102), Mode(244, 0x0103), Mode(245, 0x0104),
      Mode(246, 0x0105)},
     VesaBank, true},
}};

}  // namespace

// The pointer refers to the static table, so it stays valid for the whole run and must not be
// freed.
const SvgaChip* FindSvgaChip(SvgaChipCode code) {
  auto found = std::find_if(kChips.begin(), kChips.end(), [code](const SvgaChip& chip) { return chip.code == code; });
  return found == kChips.end() ? nullptr : &*found;
}

const ModeTable& ChipModeTable(SvgaChipCode code) {
  // Static because a reference to it is returned.
  static constexpr ModeTable kNone{};
  const SvgaChip* chip = FindSvgaChip(code);
  return chip != nullptr ? chip->modes : kNone;
}

}  // namespace gifview
