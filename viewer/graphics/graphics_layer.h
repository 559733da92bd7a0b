#pragma once

// The viewer's graphics adapter layer: picks a graphics mode for a picture,
// switches the adapter into it and back, loads the palette, and puts rows of
// colour indices into video memory in the layout of the mode. Everything goes
// through the emulated PC's BIOS, ports and memory, as on the real machine.
//
// Needs from the screen kit (screen_kit.h) only the calls listed there. The
// kit keeps its own copy of the InColor exception register but does not
// offer it, so this layer keeps one (bits 0-4, zero as the card starts).

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pc/machine.h"
#include "platform/screen/kit/screen_kit.h"
#include "viewer/graphics/mode_tables.h"

namespace gifview {

// RowBuffer: one colour index per byte. The first 1280 bytes hold rows; the
// doubled picture uses 1280..1657 as scratch.
constexpr std::size_t kRowBufferSize = 2048;
// Bytes after RowBuffer that the decoder may overwrite when it copies strings
// in 8-byte pieces; no writer reads them.
constexpr std::size_t kRowBufferSlack = 16;

// Palette register values after a BIOS mode set of the 350/480-line modes,
// with the overscan register last.
constexpr std::array<std::uint8_t, 17> kDefaultPaletteRegisters = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
    0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};

// The palette tables the colour reduction fills and LoadPalette loads.
struct PaletteTables {
  std::array<std::uint8_t, 256 * 3> dac_table{};  // red, green, blue; 6 bits each
  std::array<std::uint8_t, 17> palette_registers = kDefaultPaletteRegisters;
  // In the 16-colour modes, the palette register (0..15) that shows each
  // colour index. The identity (low four bits) unless the table in force has
  // more than 16 colours.
  std::array<std::uint8_t, 256> register_of_index{};
  // A colour table has been reduced into these tables; without one the
  // mode's own palette after its mode set is kept.
  bool prepared = false;
};

// The screen state the mode choice sets and the row writers read.
struct ScreenState {
  std::uint16_t screen_width = 640;
  std::uint16_t screen_height = 0;
  std::uint16_t bytes_per_row = 80;
  std::uint16_t colour_count = 16;
  ModeCode current_mode = kNoMode;
  bool in_graphics = false;
  std::uint16_t saved_text_mode = 3;
  std::uint8_t current_bank = 0;  // the 64K bank last selected at A000h
  std::uint16_t vesa_granularity_kb = 64;
  ModeTable mode_table{};
};

class GraphicsLayer {
 public:
  // A row writer: puts RowBuffer onto screen row `row`, columns RowStart to
  // RowEnd - 1.
  using RowWriter = void (GraphicsLayer::*)(std::uint16_t row);

  GraphicsLayer(pc::Machine& machine, screen::ScreenKit& kit);

  // Settings and the probe's results, filled in by the viewer at start-up.
  bool double_small_pictures = true;
  std::int16_t svga_chip = kNoChip;
  std::array<bool, 6> vesa_mode_present{};  // VESA modes 100h..105h listed

  // Picks the mode for a picture of width x height whose colour table in
  // force has `last_index` + 1 entries. Sets the screen state and the row
  // writer. Returns 0, after one line on the text screen, when the display
  // cannot be used.
  ModeCode ChooseGraphicsMode(std::uint16_t width, std::uint16_t height, std::uint16_t last_index);
  // Switches to `mode`, remembering the text mode to come back to.
  void EnterGraphicsMode(ModeCode mode);
  // Clears RowBuffer and loads the prepared palette for `mode`; the DAC gets
  // `last_index` + 1 entries.
  void LoadPalette(ModeCode mode, std::uint16_t last_index);
  // Back to the saved text mode on a cleared text screen.
  void LeaveGraphicsMode();

  void WriteRow(std::uint16_t row) { (this->*row_writer_)(row); }
  RowWriter row_writer() const { return row_writer_; }

  // The row writers, one per memory layout.
  void WritePlanarRow(std::uint16_t row);
  void WriteDoubledRow(std::uint16_t row);
  void WriteCga4Row(std::uint16_t row);
  void WriteCga2Row(std::uint16_t row);
  void WriteLinearRow(std::uint16_t row);
  void WriteBankedRow(std::uint16_t row);
  void WriteBiosDotRow(std::uint16_t row);
  void WriteHerculesRow(std::uint16_t row);

  // Selects screen.current_bank in the A000h window, the way svga_chip does it.
  void SetBank();

  ScreenState screen;
  PaletteTables palette;
  std::uint16_t row_start = 0;  // first screen column of the rows
  std::uint16_t row_end = 0;    // one past the last
  std::array<std::uint8_t, kRowBufferSize + kRowBufferSlack> row_buffer{};

 private:
  void SetSvgaMode(ModeCode mode);
  void SetIncolorGraphicsBit(bool graphics);
  // The last column + 1 a writer may touch: the mode's own width.
  std::uint16_t VisibleEnd(std::uint16_t mode_width) const;

  pc::Machine& machine_;
  screen::ScreenKit& kit_;
  RowWriter row_writer_ = &GraphicsLayer::WritePlanarRow;
  std::uint8_t incolor_exception_low_bits_ = 0;
};

}  // namespace gifview
