/*
 * Identifies the display chip by trying one probe after another and stopping at the first that
 * answers. DetectSvgaChip sets the order: VESA BIOS, then the 8514/A and XGA checks that end the
 * search without a chip, then the individual chips. Probes that write to registers save the old
 * value first and put it back, whether or not they match. The Ahead, Tseng and Everex/Trident
 * results are cached in the object, while the other probes run again on a second call.
 */
#include "viewer/graphics/svga_detection.h"

#include "platform/screen/kit/video_services.h"
#include "viewer/graphics/svga_chips.h"

namespace gifview {
namespace {

constexpr std::uint8_t kVideoBios = 0x10;
constexpr std::uint8_t kSystemServices = 0x15;
constexpr std::uint8_t kDos = 0x21;
// The segment the viewer's own buffers are said to live in when a BIOS is
// handed ES:DI; a far pointer into that segment points into the buffer.
constexpr std::uint16_t kOwnDataSegment = 0x9000;

}  // namespace

// Leaves `index` selected, which ProbeTseng relies on when it goes on using the data port
// directly.
std::uint8_t SvgaDetector::ReadIndexed(std::uint16_t port, std::uint8_t index) {
  machine_.Out8(port, index);
  return machine_.In8(static_cast<std::uint16_t>(port + 1));
}

void SvgaDetector::WriteIndexed(std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  machine_.Out16(port, static_cast<std::uint16_t>((value << 8) | index));
}

// The order decides the answer when several probes would match. A VESA BIOS wins even with an
// 8514/A or XGA present, whereas an ET4000 beside one of those boards yields kNoChip.
SvgaChipCode SvgaDetector::DetectSvgaChip(screen::DisplayClass display_class) {
  if (display_class != screen::kVga) return kNoChip;
  if (VesaBios()) return kVesa;
  if (AdapterInterface8514()) return kNoChip;
  if (Xga()) return kNoChip;
  Ahead ahead = ProbeAhead();
  if (ahead == Ahead::kA || ahead == Ahead::kB) return kAhead;
  int tseng = ProbeTseng();
  if (tseng == 1) return kEt3000;
  if (tseng == 2) return kEt4000;
  EverexTrident everex_trident = ProbeEverexTrident();
  if (everex_trident == EverexTrident::kEverex) return kEverex;
  if (everex_trident == EverexTrident::kTrident) return kTrident;
  if (Ati()) return kAti;
  if (VideoSeven()) return kVideoSeven;
  if (Paradise()) return kParadise;
  if (ChipsAndTechnologies()) return kChipsAndTechnologies;
  return kNoChip;
}

bool SvgaDetector::VesaBios() {
  std::array<std::uint8_t, 256> information{};
  pc::Registers registers;
  registers.ax = 0x4F00;
  registers.es = kOwnDataSegment;
  registers.di = 0;
  registers.buffer = information.data();
  registers.buffer_size = information.size();
  machine_.Interrupt(kVideoBios, registers);
  // AL = 4Fh means the function is supported, AH = 0 that it succeeded.
  if (registers.al() != 0x4F || registers.ah() != 0x00) return false;

  // Cleared so that a repeated detection does not keep modes from an earlier list.
  vesa_mode_present_.fill(false);
  std::uint16_t offset = static_cast<std::uint16_t>(information[0x0E] | (information[0x0F] << 8));
  std::uint16_t segment = static_cast<std::uint16_t>(information[0x10] | (information[0x11] << 8));
  // The limit of 100 words ends the scan when a BIOS leaves out the FFFFh terminator.
  for (int i = 0; i < 100; ++i) {
    std::uint16_t word;
    if (segment == kOwnDataSegment) {
      // The list lies in the information block itself; it ends with the block.
      std::uint32_t at = static_cast<std::uint32_t>(offset) + 2u * i;
      // DI was 0, so the list's offset is also the index into the block. From offset F0h eight
      // words fit, the last at FEh; the ninth would start at 100h and ends the loop.
      if (at + 1 >= information.size()) break;
      word = static_cast<std::uint16_t>(information[at] | (information[at + 1] << 8));
    } else {
      // Offsets wrap at 64K within the segment, as real-mode addressing does.
      auto at = static_cast<std::uint16_t>(offset + 2 * i);
      word = static_cast<std::uint16_t>(machine_.Read8(segment, at) |
                                        (machine_.Read8(segment, static_cast<std::uint16_t>(at + 1)) << 8));
    }
    if (word == 0xFFFF) break;
    if (word >= 0x100 && word <= 0x105) vesa_mode_present_[word - 0x100] = true;
  }
  return true;
}

// Asks DOS for interrupt vector 7Fh. A non-null vector is taken as the adapter interface being
// installed; the handler itself is not called.
bool SvgaDetector::AdapterInterface8514() {
  pc::Registers registers;
  registers.ax = 0x357F;
  machine_.Interrupt(kDos, registers);
  return registers.es != 0 || registers.bx != 0;
}

bool SvgaDetector::Xga() {
  pc::Registers vector;
  vector.ax = 0x3515;
  machine_.Interrupt(kDos, vector);
  // With a null vector 15h, the system services calls below would have no handler to go to.
  if (vector.es == 0 && vector.bx == 0) return false;

  pc::Registers base_query;
  base_query.ax = 0xC400;
  // Preset to FFFFh, so a BIOS that returns with DX untouched is recognised as having no POS
  // registers.
  base_query.dx = 0xFFFF;
  machine_.Interrupt(kSystemServices, base_query);
  if (base_query.carry || base_query.dx == 0xFFFF) return false;
  const std::uint16_t pos_base = base_query.dx;

  // Position 0 is the system board, put into setup through port 94h; 1 to 9 are slots, handled by
  // the BIOS. The POS registers are read between entering and leaving setup, with interrupts off.
  for (std::uint16_t position = 0; position <= 9; ++position) {
    machine_.DisableInterrupts();
    if (position == 0) {
      machine_.Out8(0x94, 0xDF);
    } else {
      pc::Registers setup;
      setup.ax = 0xC401;
      setup.bx = position;
      machine_.Interrupt(kSystemServices, setup);
    }
    std::uint16_t adapter_id = machine_.In16(pos_base);
    std::uint8_t pos2 = machine_.In8(static_cast<std::uint16_t>(pos_base + 2));
    // Bits 1-3 of the POS byte hold the instance, and instances lie 16 ports apart: 04h is
    // instance 2, giving 2100h + 4 x 8 = 2120h.
    auto io_base = static_cast<std::uint16_t>(0x2100 + (pos2 & 0x0E) * 8);
    if (position == 0) {
      machine_.Out8(0x94, 0xFF);
    } else {
      pc::Registers end_setup;
      end_setup.ax = 0xC402;
      end_setup.bx = position;
      machine_.Interrupt(kSystemServices, end_setup);
    }
    machine_.EnableInterrupts();

    if (adapter_id >= 0x8FD8 && adapter_id <= 0x8FDB) {
      machine_.Out8(static_cast<std::uint16_t>(io_base + 0x0A), 0x52);
      std::uint8_t monitor = machine_.In8(static_cast<std::uint16_t>(io_base + 0x0B)) & 0x0F;
      // Monitor codes 0 and 0Fh do not count as a usable XGA, and the search goes on with the next
      // position.
      if (monitor != 0 && monitor != 0x0F) return true;
    }
  }
  return false;
}

SvgaDetector::Ahead SvgaDetector::ProbeAhead() {
  if (ahead_ != Ahead::kNotProbed) return ahead_;
  std::uint8_t saved = ReadIndexed(0x3CE, 0x0F);
  WriteIndexed(0x3CE, 0x0F, 0x20);
  // The write above left 0Fh selected, so the data port can be read alone. Ahead A returns the 20h
  // unchanged, B returns 21h.
  std::uint8_t value = machine_.In8(0x3CF);
  ahead_ = value == 0x20 ? Ahead::kA : value == 0x21 ? Ahead::kB : Ahead::kNone;
  WriteIndexed(0x3CE, 0x0F, saved);  // the enable bit back as it was
  return ahead_;
}

// Returns how many of two register tests pass: 0 is no Tseng, 1 an ET3000, 2 an ET4000.
int SvgaDetector::ProbeTseng() {
  if (tseng_ >= 0) return tseng_;
  int count = 0;

  // CRT controller register 33h: on the ET4000 its low four bits keep what
  // is written.
  std::uint8_t saved = ReadIndexed(0x3D4, 0x33);
  // 0Ah and 05h are complements in the low four bits, so each of those bits has to hold both a 0
  // and a 1.
  machine_.Out8(0x3D5, 0x0A);
  if ((machine_.In8(0x3D5) & 0x0F) == 0x0A) {
    machine_.Out8(0x3D5, 0x05);
    if ((machine_.In8(0x3D5) & 0x0F) == 0x05) ++count;
  }
  machine_.Out8(0x3D5, saved);

  // Port 3CDh, the segment select of both Tseng chips.
  std::uint8_t saved_segment = machine_.In8(0x3CD);
  // AAh and 55h do the same for eight bits. A port that reads FFh fails at once.
  machine_.Out8(0x3CD, 0xAA);
  if (machine_.In8(0x3CD) == 0xAA) {
    machine_.Out8(0x3CD, 0x55);
    if (machine_.In8(0x3CD) == 0x55) ++count;
  }
  machine_.Out8(0x3CD, saved_segment);

  tseng_ = count;
  return tseng_;
}

SvgaDetector::EverexTrident SvgaDetector::ProbeEverexTrident() {
  if (everex_trident_ != EverexTrident::kNotProbed) return everex_trident_;
  pc::Registers registers;
  registers.ax = 0x7000;
  registers.bx = 0;
  machine_.Interrupt(kVideoBios, registers);
  if (registers.al() == 0x70) {
    // The low digit is dropped before comparing, so 6781h counts as board 678h, an Everex product
    // with a Trident chip.
    std::uint16_t board = registers.dx & 0xFFF0;
    everex_trident_ =
        (board == 0x6780 || board == 0x2360) ? EverexTrident::kTrident : EverexTrident::kEverex;
  } else {
    std::uint8_t version = ReadIndexed(0x3C4, 0x0B);
    everex_trident_ =
        (version >= 2 && version <= 15) ? EverexTrident::kTrident : EverexTrident::kNone;
  }
  return everex_trident_;
}

// The word is little-endian: 33h at C000:0040 and 31h after it, the characters "31".
bool SvgaDetector::Ati() {
  std::uint16_t word = static_cast<std::uint16_t>(machine_.Read8(0xC000, 0x0040) |
                                                  (machine_.Read8(0xC000, 0x0041) << 8));
  return word == 0x3133;
}

bool SvgaDetector::VideoSeven() {
  pc::Registers registers;
  registers.ax = 0x6F00;
  registers.bx = 0;
  machine_.Interrupt(kVideoBios, registers);
  // 5637h is "V7" in ASCII. BX starts at 0, so an unanswered call cannot match.
  return registers.bx == 0x5637;
}

// Tests whether register 09h really moves the window, by storing different bytes in one cell under
// offsets 0 and 1. With paging, 11h and 22h both come back; without it the second write replaces
// the first and check1 reads 22h.
bool SvgaDetector::Paradise() {
  if (ReadIndexed(0x3CE, 0x09) != 0x00) return false;
  std::uint8_t saved_lock = ReadIndexed(0x3CE, 0x0F);
  WriteIndexed(0x3CE, 0x0F, 0x05);

  constexpr std::uint16_t kSegment = 0xB800;
  // Offset 4000, just past the 80 x 25 x 2 bytes of the first text page.
  constexpr std::uint16_t kCell = 0x0FA0;
  auto swap = [this](std::uint8_t value) {
    std::uint8_t old = machine_.Read8(kSegment, kCell);
    machine_.Write8(kSegment, kCell, value);
    return old;
  };
  WriteIndexed(0x3CE, 0x09, 0x00);
  std::uint8_t first = swap(0x11);
  WriteIndexed(0x3CE, 0x09, 0x01);
  std::uint8_t second = swap(0x22);
  WriteIndexed(0x3CE, 0x09, 0x00);
  std::uint8_t check1 = swap(first);
  WriteIndexed(0x3CE, 0x09, 0x01);
  std::uint8_t check2 = swap(second);
  WriteIndexed(0x3CE, 0x09, 0x00);
  // Needed when there is no paging: the last swap then left 11h in the cell, and this puts the
  // original byte back.
  machine_.Write8(kSegment, kCell, first);

  WriteIndexed(0x3CE, 0x0F, saved_lock);  // the lock as it was
  return check1 == 0x11 && check2 == 0x22;
}

bool SvgaDetector::ChipsAndTechnologies() {
  pc::Registers registers;
  registers.ax = 0x5F00;
  registers.bx = 0;
  machine_.Interrupt(kVideoBios, registers);
  return registers.al() == 0x5F;
}

}  // namespace gifview
