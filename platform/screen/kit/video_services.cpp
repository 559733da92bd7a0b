/*
 * Asks the emulated BIOS which display is present, reads its data bytes for the current mode, and
 * switches modes through interrupt 10h or direct port writes. The display class comes first: the
 * Hercules type is looked for only when the class is monochrome, and both answers are kept for
 * later calls. The mode word uses bit 100h for the small font both when read and when set, so a
 * word read earlier can be handed back to restore that text mode.
 */
#include "platform/screen/kit/video_services.h"

#include <chrono>

namespace screen {

namespace {

constexpr std::uint16_t kBiosDataSegment = 0x0040;
constexpr std::uint16_t kCurrentModeOffset = 0x49;
constexpr std::uint16_t kRowsMinusOneOffset = 0x84;
constexpr std::uint16_t kCharacterHeightOffset = 0x85;

constexpr std::uint16_t kHerculesConfigPort = 0x3BF;
constexpr std::uint16_t kHerculesModePort = 0x3B8;
constexpr std::uint16_t kHerculesStatusPort = 0x3BA;
constexpr std::uint16_t kCrtcIndexPort = 0x3B4;
constexpr std::uint16_t kCrtcDataPort = 0x3B5;

// The position in each table is the CRT controller register number, 0 to 11, so the order of the
// values matters.
constexpr std::uint8_t kHerculesGraphicsCrtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02,
                                                    0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
constexpr std::uint8_t kHerculesTextCrtc[12] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06,
                                                0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};

}  // namespace

DisplayClass VideoServices::DisplayClass() {
  if (!display_class_) display_class_ = FindDisplayClass();
  return *display_class_;
}

HerculesType VideoServices::HerculesType() {
  // Checking the class first spares other displays the retrace watch, which can take 100 ms.
  if (!hercules_type_) hercules_type_ = DisplayClass() == kMonochrome ? FindHerculesType() : kNoHercules;
  return *hercules_type_;
}

DisplayClass VideoServices::FindDisplayClass() {
  // The display combination code, where the BIOS has the service.
  pc::Registers registers;
  registers.ax = 0x1A00;
  machine_.Interrupt(0x10, registers);
  // AL returns as 1Ah only where the service exists. Without it, or with a code not listed here,
  // the older checks below decide.
  if (registers.al() == 0x1A) {
    switch (registers.bl()) {
      case 0x01: return kMonochrome;
      case 0x02: return kCga;
      case 0x04: case 0x05: return kEga;
      case 0x06: return kPgc;
      case 0x07: case 0x08: return kVga;
      case 0x0A: case 0x0B: case 0x0C: return kMcga;
      default: break;
    }
  }
  std::uint8_t bios_mode = machine_.Read8(kBiosDataSegment, kCurrentModeOffset);
  // The EGA information call: an EGA counts when its monitor matches the mode.
  registers = pc::Registers();
  registers.ax = 0x1200;
  registers.bx = 0x0010;
  machine_.Interrupt(0x10, registers);
  // BL went in as 10h and an EGA BIOS replaces it, so an unchanged value means that nothing
  // answered.
  if (registers.bl() != 0x10) {
    bool mono_monitor = registers.bh() == 0x01;
    // A mono monitor (BH 1) in mode 3 compares true with false, so the EGA is passed over and the
    // result is kCga.
    if (mono_monitor == (bios_mode == 7)) return kEga;
  }
  return bios_mode == 7 ? kMonochrome : kCga;
}

HerculesType VideoServices::FindHerculesType() {
  // A Hercules card's vertical retrace bit toggles about 50 times a second;
  // an MDA's never moves. Watch it for at most 100 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  std::uint8_t first = machine_.In8(kHerculesStatusPort) & 0x80;
  bool toggled = false;
  for (long reads = 0; !toggled; ++reads) {
    if ((machine_.In8(kHerculesStatusPort) & 0x80) != first) toggled = true;
    // The clock is read once per 1024 port reads, the first included, to keep the sampling dense.
    if ((reads & 0x3FF) == 0 && std::chrono::steady_clock::now() > deadline) break;
  }
  if (!toggled) return kNoHercules;
  switch (machine_.In8(kHerculesStatusPort) & 0x70) {
    case 0x50: return kHerculesInColor;
    case 0x10: return kHerculesPlus;
    default: return kHerculesGraphicsCard;
  }
}

std::uint16_t VideoServices::CurrentModeWord() {
  std::uint16_t mode = machine_.Read8(kBiosDataSegment, kCurrentModeOffset);
  // 43 or 50 lines: the EGA/VGA BIOS records 8-line characters and more than 25 rows.
  if (machine_.Read8(kBiosDataSegment, kCharacterHeightOffset) == 8 &&
      machine_.Read8(kBiosDataSegment, kRowsMinusOneOffset) > 24) {
    mode |= 0x100;
  }
  return mode;
}

void VideoServices::TextMode(std::uint16_t mode_word) {
  pc::Registers registers;
  // The mask leaves AH at 0, the set-mode function; 0103h unmasked would call function 01h
  // instead. The font load has to follow, because setting a mode brings back its default font.
  registers.ax = mode_word & 0xFF;
  machine_.Interrupt(0x10, registers);
  if (mode_word & 0x100) {
    registers = pc::Registers();
    registers.ax = 0x1112;  // load the ROM 8 x 8 font, reprogramming the rows
    registers.bx = 0x0000;
    machine_.Interrupt(0x10, registers);
  }
}

void VideoServices::HerculesGraphics() {
  machine_.Out8(kHerculesConfigPort, 0x01);
  // Bit 08h turns the picture on. It stays clear while the controller is reprogrammed and is set
  // by the last write.
  machine_.Out8(kHerculesModePort, 0x02);
  for (std::uint8_t index = 0; index < 12; ++index) {
    // The index port selects the register that the next data write reaches, so each pair must stay
    // together and in this order.
    machine_.Out8(kCrtcIndexPort, index);
    machine_.Out8(kCrtcDataPort, kHerculesGraphicsCrtc[index]);
  }
  machine_.Out8(kHerculesModePort, 0x0A);
}

void VideoServices::HerculesText() {
  machine_.Out8(kHerculesConfigPort, 0x01);
  machine_.Out8(kHerculesModePort, 0x20);
  for (std::uint8_t index = 0; index < 12; ++index) {
    machine_.Out8(kCrtcIndexPort, index);
    machine_.Out8(kCrtcDataPort, kHerculesTextCrtc[index]);
  }
  machine_.Out8(kHerculesModePort, 0x28);
}

}  // namespace screen
