/*
 * Builds the adapter and puts it into a video mode. StandardMode turns a BIOS mode number into a
 * VideoMode; SetMode stores it, has LoadModeRegisters fill the register arrays and the DAC from
 * it, clears what was written to video memory, fills in the BIOS data area and lastly lets the
 * chip adjust the result. The constructor goes the same way for its first mode, so the buffers,
 * the ROM and the chip have to be in place before it calls SetMode.
 */
#include "platform/pc/vga.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/vga_registers.h"

namespace pc {

using namespace vga_registers;

namespace {

VideoMode Make(std::uint16_t number, Layout layout, std::uint16_t width, std::uint16_t height,
               std::uint8_t columns, std::uint8_t rows, std::uint8_t char_height, bool mono, bool lines200) {
  VideoMode mode;
  mode.number = number;
  mode.layout = layout;
  mode.width = width;
  mode.height = height;
  mode.columns = columns;
  mode.rows = rows;
  mode.char_height = char_height;
  mode.mono = mono;
  mode.lines200 = lines200;
  return mode;
}

}  // namespace

Vga::Vga(SystemMemory& memory, VgaFamily family, bool mono_monitor, std::unique_ptr<SvgaChip> chip)
    : DisplayAdapter(memory),
      family_(family),
      mono_monitor_(mono_monitor),
      chip_(std::move(chip)),
      planes_(kPlaneBytes),
      text_(0x10000, 0) {
  // The size has to be a power of two, since linear_mask_ wraps offsets with a plain AND: 256K
  // gives 3FFFFh, the 512K of an ET3000 gives 7FFFFh. The parameter chip was moved from above, so
  // the body asks chip_.
  std::uint32_t bytes = chip_ ? chip_->MemoryBytes() : (1u << 18);
  linear_ = ZeroedBuffer<std::uint8_t>(bytes);
  linear_mask_ = bytes - 1;
  // The video BIOS ROM: signature, size in 512-byte blocks, maker.
  if (family_ != VgaFamily::kMcga) {
    const std::uint8_t header[3] = {0x55, 0xAA, 0x40};
    memory_.PutRom(0, header, 3);
    memory_.PutRom(0x1E, "IBM", 3);
  }
  // Comes before the first SetMode, which ends by calling the chip's AfterModeSet.
  if (chip_) chip_->PrepareRom(memory_);
  // SetMode does not write this byte; INT 10h AH=12h later returns its low four bits in CL.
  memory_.SetBda8(bda::kEgaSwitches, mono_monitor_ ? 0x0B : 0x09);
  // StandardMode has no mode 07h for an MCGA, so that family must not be given a monochrome
  // monitor: the optional would be empty here.
  SetMode(*StandardMode(mono_monitor_ ? 0x07 : 0x03), false);
}

Vga::~Vga() = default;

// On an EGA with a monochrome display the colour modes are still set: a real
// monochrome monitor could not show them, the model shows what the card
// puts out, as a colour display would.
std::optional<VideoMode> Vga::StandardMode(std::uint8_t number) const {
  const bool ega = family_ == VgaFamily::kEga, mcga = family_ == VgaFamily::kMcga;
  // Text height is 25 rows of one cell: 25 x 14 = 350 lines on an EGA, 25 x 16 = 400 on the
  // others.
  const std::uint16_t text_lines = ega ? 350 : 400;
  const std::uint8_t cell = ega ? 14 : 16;
  switch (number) {
    case 0x00:
    case 0x01:
      return Make(number, Layout::kText, 320, text_lines, 40, 25, cell, false, false);
    case 0x02:
    case 0x03:
      return Make(number, Layout::kText, 640, text_lines, 80, 25, cell, false, false);
    case 0x04:
    case 0x05:
      return Make(number, Layout::kCga4, 320, 200, 40, 25, 8, false, true);
    case 0x06:
      return Make(number, Layout::kCga2, 640, 200, 80, 25, 8, false, true);
    case 0x07:
      if (mcga) return std::nullopt;
      // 720 pixels over 80 columns make cells nine pixels wide, against eight in the colour text
      // modes.
      return Make(number, Layout::kText, 720, text_lines, 80, 25, cell, true, false);
    case 0x0D:
      if (mcga) return std::nullopt;
      return Make(number, Layout::kPlanar, 320, 200, 40, 25, 8, false, true);
    case 0x0E:
      if (mcga) return std::nullopt;
      return Make(number, Layout::kPlanar, 640, 200, 80, 25, 8, false, true);
    case 0x0F:
      if (mcga) return std::nullopt;
      return Make(number, Layout::kPlanar, 640, 350, 80, 25, 14, true, false);
    case 0x10:
      if (mcga) return std::nullopt;
      return Make(number, Layout::kPlanar, 640, 350, 80, 25, 14, false, false);
    case 0x11:
      if (ega) return std::nullopt;
      return Make(number, Layout::kPlanar, 640, 480, 80, 30, 16, false, false);
    case 0x12:
      // The EGA BIOS has no mode 12h. The viewer sets it on an EGA for
      // pictures of more than 350 rows, so this EGA behaves like the
      // multisync EGA clones that offered 640 x 480 in 16 colours.
      if (mcga) return std::nullopt;
      return Make(number, Layout::kPlanar, 640, 480, 80, 30, 16, false, false);
    case 0x13:
      if (ega) return std::nullopt;
      return Make(number, Layout::kLinear256, 320, 200, 40, 25, 8, false, true);
    default:
      return std::nullopt;
  }
}

void Vga::SetMode(const VideoMode& mode, bool keep_memory) {
  // Goes out while mode_, the registers and video memory still hold the old picture.
  NotifyModeChange();
  mode_ = mode;
  LoadModeRegisters();
  if (!keep_memory) {
    // The written marks bound the part that can be nonzero, so clearing that much clears the
    // buffer. When memory is kept the marks stay too, and a later clearing mode set still covers
    // the old data.
    planes_.ClearFirst(planes_written_);
    linear_.ClearFirst(linear_written_);
    planes_written_ = linear_written_ = 0;
    const TextMemory cleared = mode.layout == Layout::kText ? TextMemory::kBlankCells : TextMemory::kZeros;
    if (text_memory_ != cleared) {
      if (cleared == TextMemory::kBlankCells) {
        // Eight bytes at a time: four cells of a blank on light grey.
        const std::uint64_t cells = 0x0720072007200720ull;
        // On a little-endian host 0720h is stored as 20h, then 07h: character before attribute.
        // The 64K buffer is a multiple of eight bytes, so the last copy ends exactly at its end.
        for (std::size_t i = 0; i < text_.size(); i += 8) std::memcpy(&text_[i], &cells, 8);
      } else {
        std::fill(text_.begin(), text_.end(), std::uint8_t{0});
      }
      text_memory_ = cleared;
    }
  }
  latch_ = 0;
  // Reset before AfterModeSet runs, so that a chip starts from bank 0 and can move the window from
  // there.
  read_base_ = write_base_ = 0;

  memory_.SetBda8(bda::kVideoMode, static_cast<std::uint8_t>(mode.number));
  memory_.SetBda16(bda::kColumns, mode.columns);
  // Text pages are rounded up to 256 bytes: 80 x 25 x 2 = 4000 becomes 4096, 40 x 25 x 2 = 2000
  // becomes 2048. A graphics size is capped at FFFFh because the field holds 16 bits.
  std::uint16_t page_size = mode.layout == Layout::kText
                                ? static_cast<std::uint16_t>(((mode.columns * mode.rows * 2) + 0xFF) & ~0xFF)
                                : static_cast<std::uint16_t>(std::min<std::uint32_t>(0xFFFF, mode.BytesPerRow() * mode.height));
  memory_.SetBda16(bda::kPageSize, page_size);
  memory_.SetBda16(bda::kPageStart, 0);
  for (int i = 0; i < 16; ++i) memory_.SetBda8(bda::kCursorPositions + i, 0);
  memory_.SetBda8(bda::kCursorShape, mode.mono ? 0x0C : 0x07);
  memory_.SetBda8(bda::kCursorShape + 1, mode.mono ? 0x0B : 0x06);
  memory_.SetBda8(bda::kActivePage, 0);
  // Has to agree with bit 0 of misc_output_, from which CrtcBase derives the same two ports.
  memory_.SetBda16(bda::kCrtcPort, mode.mono ? 0x3B4 : 0x3D4);
  static constexpr std::uint8_t kModeControlCopy[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
  // The table covers modes 0 to 7, so the comparison also guards the index.
  memory_.SetBda8(bda::kModeControl, mode.number < 8 ? kModeControlCopy[mode.number] : 0x29);
  memory_.SetBda8(bda::kPaletteControl, mode.number == 6 ? 0x3F : 0x30);
  memory_.SetBda8(bda::kRowsMinusOne, static_cast<std::uint8_t>(mode.rows - 1));
  memory_.SetBda16(bda::kCharHeight, mode.char_height);
  memory_.SetBda8(bda::kEgaFlags, static_cast<std::uint8_t>(0x60 | (mono_monitor_ ? 0x02 : 0x00)));
  if (family_ != VgaFamily::kEga) {
    memory_.SetBda8(bda::kVgaFlags, 0x51);
    // The same code that INT 10h AH=1Ah returns in BL.
    memory_.SetBda8(bda::kDccIndex, family_ == VgaFamily::kMcga ? 0x0C : 0x08);
  }
  // Last, so that the chip finds the finished mode and nothing here overwrites what it changes.
  if (chip_) chip_->AfterModeSet(*this);
}

// Starts from zeroed registers so that nothing of the previous mode survives, then sets the common
// values and those of the layout. mode_ must already hold the new mode. The graphics mode values
// used here have their low four bits clear, so a mode starts in write mode 0 and read mode 0.
void Vga::LoadModeRegisters() {
  const VideoMode& m = mode_;
  misc_output_ = m.mono ? 0xE2 : 0xE3;
  sequencer_.fill(0);
  graphics_.fill(0);
  crtc_.fill(0);
  attribute_.fill(0);
  sequencer_[0] = 0x03;
  sequencer_[1] = m.mono || m.layout == Layout::kText ? 0x00 : 0x01;
  sequencer_[kMapMask] = m.layout == Layout::kText ? 0x03 : 0x0F;
  graphics_[kColourDontCare] = 0x0F;
  // Lets all eight bits of a write come from the CPU; with zeros here a write in mode 0 would put
  // back the latches.
  graphics_[kBitMask] = 0xFF;
  static constexpr std::uint8_t kEgaDefault[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                   0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  static constexpr std::uint8_t k200Line[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                                0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
  static constexpr std::uint8_t kCga4[16] = {0x00, 0x13, 0x15, 0x17, 0x02, 0x04, 0x06, 0x07,
                                             0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
  static constexpr std::uint8_t kMono[16] = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
                                             0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
  const DacTable256* dac = &Ega64Dac();
  attribute_[kPlaneEnable] = 0x0F;
  switch (m.layout) {
    case Layout::kText:
      sequencer_[kMemoryMode] = 0x02;
      graphics_[kGraphicsMode] = 0x10;
      // Bits 2-3 pick the CPU window in Decode: 0Ah gives 2, the window at B0000h, and 0Eh gives
      // 3, the one at B8000h. The 05h of the planar and 256-colour modes gives 1, 64K at A0000h.
      graphics_[kMiscellaneous] = m.mono ? 0x0A : 0x0E;
      graphics_[kColourDontCare] = 0x00;
      std::copy(std::begin(m.mono ? kMono : kEgaDefault), std::end(m.mono ? kMono : kEgaDefault), attribute_.begin());
      attribute_[kModeControl] = m.mono ? 0x0E : 0x0C;
      attribute_[0x13] = m.mono ? 0x08 : 0x00;
      break;
    case Layout::kCga4:
      sequencer_[kMemoryMode] = 0x02;
      graphics_[kGraphicsMode] = 0x30;
      graphics_[kMiscellaneous] = 0x0F;
      std::copy(std::begin(kCga4), std::end(kCga4), attribute_.begin());
      attribute_[kModeControl] = 0x01;
      // Cuts the colour to two bits, so palette entries 0 to 3 are the ones in use.
      attribute_[kPlaneEnable] = 0x03;
      dac = &Cga64Dac();
      break;
    case Layout::kCga2:
      sequencer_[kMemoryMode] = 0x06;
      graphics_[kMiscellaneous] = 0x0D;
      attribute_[0] = 0x00;
      for (int i = 1; i < 16; ++i) attribute_[i] = 0x17;
      attribute_[kModeControl] = 0x01;
      attribute_[kPlaneEnable] = 0x01;
      dac = &Cga64Dac();
      break;
    case Layout::kPlanar:
      sequencer_[kMemoryMode] = 0x06;
      graphics_[kMiscellaneous] = 0x05;
      if (m.lines200) {
        std::copy(std::begin(k200Line), std::end(k200Line), attribute_.begin());
        dac = &Cga64Dac();
      } else if (m.number == 0x11) {
        // Mode 11h shares its layout with 12h, so the number has to tell them apart. With plane 0
        // alone enabled a pixel selects entry 0, left at zero by the fill above, or entry 1.
        for (int i = 1; i < 16; ++i) attribute_[i] = 0x3F;
        attribute_[kPlaneEnable] = 0x01;
      } else {
        std::copy(std::begin(kEgaDefault), std::end(kEgaDefault), attribute_.begin());
      }
      attribute_[kModeControl] = 0x01;
      break;
    case Layout::kLinear256:
      sequencer_[kMemoryMode] = 0x0E;
      graphics_[kGraphicsMode] = 0x40;
      graphics_[kMiscellaneous] = 0x05;
      for (int i = 0; i < 16; ++i) attribute_[i] = static_cast<std::uint8_t>(i);
      attribute_[kModeControl] = 0x41;
      dac = &Default256Dac();
      break;
  }
  if (m.mono) {  // the monochrome modes get a grey DAC: bit 3 video, bit 4 intensity
    // Built once, on first use, and kept until the program ends, so the pointer taken below stays
    // valid. It replaces the DAC chosen by the layout, which is why it comes after the switch.
    static const DacTable256 kMonoDac = [] {
      DacTable256 table{};
      for (int i = 0; i < 256; ++i) {
        // 08h gives 2Ah, 10h gives 15h and 18h their sum 3Fh, the top of the six-bit range.
        std::uint8_t level = static_cast<std::uint8_t>(((i & 0x08) ? 0x2A : 0) + ((i & 0x10) ? 0x15 : 0));
        table[i] = {level, level, level};
      }
      return table;
    }();
    dac = &kMonoDac;
  }
  crtc_[0x0A] = m.mono ? 0x0B : 0x0D;
  crtc_[0x0B] = m.mono ? 0x0C : 0x0E;
  // Counted in two-byte units: a planar row of 640 pixels takes 80 bytes and is stored as 40.
  crtc_[0x13] = static_cast<std::uint8_t>(m.BytesPerRow() / 2);
  std::copy(dac->begin(), dac->end(), dac_.begin());
  pel_mask_ = 0xFF;
  attribute_expects_data_ = false;
  // Needs the graphics registers and the map mask in their final state, because write_path_ is
  // built from them: without this call planar writes would go on under the previous mode's
  // settings.
  LoadWritePath();
}

}  // namespace pc
