// Entering and leaving graphics modes, and loading the palette.

#include <algorithm>

#include "platform/screen/kit/video_services.h"
#include "viewer/colour_map.h"
#include "viewer/graphics/graphics_layer.h"

namespace gifview {
namespace {

constexpr std::uint8_t kVideoBios = 0x10;

void BiosSetMode(pc::Machine& machine, std::uint8_t mode) {
  pc::Registers registers;
  registers.ax = mode;  // AH = 00h
  machine.Interrupt(kVideoBios, registers);
}

// The DAC table a VGA loads for its 350/480-line 16-colour modes: entry i is
// i read as an rgbRGB colour.
std::array<std::uint8_t, 64 * 3> Ega64Dac() {
  // Bits 2, 1 and 0 add 2Ah to red, green and blue, and bits 5, 4 and 3 add 15h, so a level is at
  // most 3Fh, the 6-bit maximum. Entry 14h has bits 4 and 2 set and becomes 2Ah, 15h, 00h, a
  // brown.
  std::array<std::uint8_t, 64 * 3> dac{};
  for (int i = 0; i < 64; ++i) {
    auto level = [i](int primary, int secondary) {
      return static_cast<std::uint8_t>(((i >> primary) & 1) * 0x2A + ((i >> secondary) & 1) * 0x15);
    };
    dac[i * 3 + 0] = level(2, 5);
    dac[i * 3 + 1] = level(1, 4);
    dac[i * 3 + 2] = level(0, 3);
  }
  return dac;
}

}  // namespace

// Writes register 17h through its index and data ports. Bit 5 is the graphics bit; the low five
// bits come from the stored value, so switching the mode does not disturb them.
void GraphicsLayer::SetIncolorGraphicsBit(bool graphics) {
  std::uint8_t value = incolor_exception_low_bits_ & 0x1F;
  if (graphics) value |= 0x20;
  machine_.Out8(0x3B4, 0x17);
  machine_.Out8(0x3B5, value);
}

// Call after ChooseGraphicsMode, which supplies the colour count and also resets palette_. The
// tables wait there until LoadPalette sends them.
void GraphicsLayer::PrepareColours(const ColourTableRecord& table) {
  BuildColourMap(table, mode_.colour_count, palette_);
}

// Sets the column range the row writers use, so it comes before an image's first WriteRow. Fill
// the row buffer only afterwards: with a local colour table, LoadPalette clears it.
void GraphicsLayer::BeginImage(const GifStream& stream) {
  // The doubled picture's rows reach column 700 (756 shown, clipped at 640).
  constexpr std::uint16_t kDoubledRowEnd = 700;
  row_start_ = stream.image_left;
  row_end_ = mode_.doubled ? kDoubledRowEnd : static_cast<std::uint16_t>(stream.image_left + stream.image_width);
  const ColourTableRecord& local = stream.colour_tables[1];
  if (local.present) {
    PrepareColours(local);
    LoadPalette(local.last_index);
  }
}

void GraphicsLayer::EnterGraphicsMode() {
  const ModeCode mode = mode_.mode;
  // Read before any mode set, since LeaveGraphicsMode restores this mode.
  saved_text_mode_ = kit_.CurrentModeWord();
  // Codes above 19 are table entries 241 to 246, not BIOS mode numbers, so they must not reach
  // BiosSetMode.
  if (mode > kVga256Mode && chip_ != nullptr) {
    SetSvgaMode();
  } else if (mode == kHerculesMode) {
    if (kit_.HerculesType() == screen::kHerculesInColor) SetIncolorGraphicsBit(true);
    kit_.HerculesGraphics();
    machine_.FillBlock(0xB000, 0, 0, 32767);
  } else {
    BiosSetMode(machine_, mode);
  }
  // Covers the planar modes 13, 16 and 18. The low byte of each word is the register index and the
  // high byte its value. With XOR a pixel takes its exact colour only over zeroed memory.
  if (mode >= kEga320Mode && mode <= kVga640Mode) {
    machine_.Out16(0x3CE, 0x1803);  // function select XOR
    machine_.Out16(0x3CE, 0x0205);  // write mode 2
  }
  // The mode set puts the hardware back to bank 0.
  current_bank_ = 0;
  in_graphics_ = true;
}

// Needs a chip and a mode code from 241 to 246; EntryIndex would wrap to a huge index for a lower
// code. EnterGraphicsMode checks for both.
void GraphicsLayer::SetSvgaMode() {
  const ChipModeEntry& entry = mode_table_[EntryIndex(mode_.mode)];
  pc::Registers registers;
  if (chip_->vesa) {
    registers.ax = 0x4F02;
    registers.bx = entry.ax;
    machine_.Interrupt(kVideoBios, registers);

    std::array<std::uint8_t, 256> mode_information{};
    pc::Registers query;
    query.ax = 0x4F01;
    query.cx = entry.ax;
    query.di = 0;
    query.buffer = mode_information.data();
    query.buffer_size = mode_information.size();
    machine_.Interrupt(kVideoBios, query);
    // A little-endian word in kilobytes, handed on by SetBank. With 4 KB units, the 64K bank 1 is
    // window position 16.
    vesa_granularity_kb_ = static_cast<std::uint16_t>(mode_information[4] | (mode_information[5] << 8));
  } else {
    registers.ax = entry.ax;
    registers.bx = entry.bl;
    machine_.Interrupt(kVideoBios, registers);
  }
}

void GraphicsLayer::LoadPalette(std::uint16_t last_index) {
  const ModeCode mode = mode_.mode;
  // Done even when no palette is loaded, so pixels left from an earlier row do not show.
  std::fill(row_buffer_.begin(), row_buffer_.begin() + kRowBufferSize, 0);
  if (!palette_.prepared) return;  // no colour table: the mode's own palette stays

  // These two codes are numerically above 19 but show 16 colours, so they must take the palette
  // register route, not the 256-colour one.
  bool sixteen_colour_svga = mode == kSvga800x600x16 || mode == kSvga1024x768x16;
  if (mode >= kVga256Mode && !sixteen_colour_svga) {
    pc::Registers registers;
    registers.ax = 0x1012;
    registers.bx = 0;
    // A count, not an index: a last index of 255 loads 256 entries.
    registers.cx = static_cast<std::uint16_t>(last_index + 1);
    registers.dx = 0;
    registers.buffer = palette_.dac_table.data();
    registers.buffer_size = palette_.dac_table.size();
    machine_.Interrupt(kVideoBios, registers);
  } else if (mode >= kEga320Mode) {
    // Modes below 13, which are CGA and Hercules, reach neither branch and load nothing.
    pc::Registers registers;
    registers.ax = 0x1002;
    registers.dx = 0;
    registers.buffer = palette_.palette_registers.data();
    registers.buffer_size = palette_.palette_registers.size();
    machine_.Interrupt(kVideoBios, registers);
    if (sixteen_colour_svga) {
      // The reduction chose EGA colours for the palette registers; make sure
      // the DAC reads them as EGA colours, whatever the chip's mode set left.
      std::array<std::uint8_t, 64 * 3> dac = Ega64Dac();
      pc::Registers dac_registers;
      dac_registers.ax = 0x1012;
      dac_registers.bx = 0;
      dac_registers.cx = 64;
      dac_registers.dx = 0;
      dac_registers.buffer = dac.data();
      dac_registers.buffer_size = dac.size();
      machine_.Interrupt(kVideoBios, dac_registers);
    }
  }
}

// Relies on the mode word saved by EnterGraphicsMode. The hardware goes back to text first, and
// only then does the kit set up its screen again.
void GraphicsLayer::LeaveGraphicsMode() {
  if (mode_.mode == kHerculesMode) {
    kit_.HerculesText();
    if (kit_.HerculesType() == screen::kHerculesInColor) SetIncolorGraphicsBit(false);
  } else {
    // The BIOS takes the mode number in one byte; the kit gets the whole word below.
    BiosSetMode(machine_, static_cast<std::uint8_t>(saved_text_mode_ & 0xFF));
  }
  kit_.ReinitialiseScreen();
  kit_.TextMode(saved_text_mode_);
  kit_.ClearScreen();
  in_graphics_ = false;
}

}  // namespace gifview
