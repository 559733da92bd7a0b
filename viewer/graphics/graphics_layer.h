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
#include "viewer/gif_stream.h"
#include "viewer/graphics/mode_tables.h"
#include "viewer/graphics/palette_tables.h"
#include "viewer/graphics/svga_chips.h"

namespace gifview {

// RowBuffer: one colour index per byte. The first 1280 bytes hold rows; the
// doubled picture uses 1280..1657 as scratch.
constexpr std::size_t kRowBufferSize = 2048;
// Bytes after RowBuffer that the decoder may overwrite when it copies strings
// in 8-byte pieces; no writer reads them.
constexpr std::size_t kRowBufferSlack = 16;

// What the layer is told at start-up: the D switch and the probe's results.
struct GraphicsSettings {
  bool double_small_pictures = true;
  SvgaChipCode svga_chip = kNoChip;
  std::array<bool, 6> vesa_mode_present{};  // VESA modes 100h..105h listed
};

// How rows reach video memory, one writer per layout.
enum class RowLayout : std::uint8_t {
  kPlanar,    // 0Dh, 10h, 12h: four planes through write mode 2
  kDoubled,   // 12h for a 378 x 240 picture: each pixel twice, two rows
  kCga4,      // 05h
  kCga2,      // 06h
  kLinear,    // 13h
  kBanked,    // super-VGA 256 colours through 64K banks
  kBiosDot,   // super-VGA 16 colours of more than 480 rows
  kHercules,  // Hercules graphics
};

// The mode ChooseGraphicsMode picked, and the screen it gives.
struct ChosenMode {
  ModeCode mode = kNoMode;  // kNoMode: the display cannot be used
  std::uint16_t screen_width = 640;   // pixels per row; the stride of the 256-colour modes
  std::uint16_t screen_height = 0;
  std::uint16_t colour_count = 16;    // what the picture is reduced to
  std::uint16_t bytes_per_row = 80;   // stride of the planar modes
  bool doubled = false;               // a 378 x 240 picture shown twice its size
  RowLayout layout = RowLayout::kPlanar;
};

class GraphicsLayer {
 public:
  GraphicsLayer(pc::Machine& machine, screen::ScreenKit& kit, const GraphicsSettings& settings);

  // Picks and keeps the mode for a picture of width x height whose colour
  // table in force has `last_index` + 1 entries. The mode is kNoMode, after
  // one line on the text screen, when the display cannot be used.
  const ChosenMode& ChooseGraphicsMode(std::uint16_t width, std::uint16_t height, std::uint16_t last_index);
  const ChosenMode& mode() const { return mode_; }
  // The chosen chip's table as the layer uses it (VESA: unlisted modes absent).
  const ModeTable& mode_table() const { return mode_table_; }

  // Reduces `table` to the palette of the chosen mode (loaded by LoadPalette).
  void PrepareColours(const ColourTableRecord& table);
  // Switches to the chosen mode, remembering the text mode to come back to.
  void EnterGraphicsMode();
  // Clears RowBuffer and loads the prepared palette; the DAC gets
  // `last_index` + 1 entries.
  void LoadPalette(std::uint16_t last_index);
  // The columns of the image just described, and its own colours when it
  // carries a local table.
  void BeginImage(const GifStream& stream);
  // Back to the saved text mode on a cleared text screen.
  void LeaveGraphicsMode();
  bool in_graphics() const { return in_graphics_; }

  // Puts RowBuffer onto screen row `row`, columns RowStart to RowEnd - 1;
  // rows below the screen are not drawn.
  void WriteRow(std::uint16_t row);
  std::uint8_t* row_buffer() { return row_buffer_.data(); }
  std::uint8_t current_bank() const { return current_bank_; }

 private:
  using RowWriter = void (GraphicsLayer::*)(std::uint16_t row);
  static RowWriter WriterOf(RowLayout layout);

  void WritePlanarRow(std::uint16_t row);
  void WriteDoubledRow(std::uint16_t row);
  void WriteCga4Row(std::uint16_t row);
  void WriteCga2Row(std::uint16_t row);
  void WriteLinearRow(std::uint16_t row);
  void WriteBankedRow(std::uint16_t row);
  void WriteBiosDotRow(std::uint16_t row);
  void WriteHerculesRow(std::uint16_t row);

  // Selects current_bank_ in the A000h window, the chip's way.
  void SetBank();
  void SetSvgaMode();
  void SetIncolorGraphicsBit(bool graphics);
  // The last column + 1 a writer may touch: the mode's own width.
  std::uint16_t VisibleEnd(std::uint16_t mode_width) const;

  pc::Machine& machine_;
  screen::ScreenKit& kit_;
  const GraphicsSettings settings_;
  const SvgaChip* const chip_;  // nullptr: plain VGA modes only

  ChosenMode mode_;
  ModeTable mode_table_{};
  RowWriter row_writer_ = &GraphicsLayer::WritePlanarRow;
  PaletteTables palette_;
  bool in_graphics_ = false;
  std::uint16_t saved_text_mode_ = 3;
  std::uint8_t current_bank_ = 0;  // the 64K bank last selected at A000h
  std::uint16_t vesa_granularity_kb_ = 64;
  std::uint8_t incolor_exception_low_bits_ = 0;
  std::array<std::uint8_t, kRowBufferSize / 8 + 1> pass_bytes_{};  // a planar row's bytes for one bit
  std::uint16_t row_start_ = 0;  // first screen column of the rows
  std::uint16_t row_end_ = 0;    // one past the last
  std::array<std::uint8_t, kRowBufferSize + kRowBufferSlack> row_buffer_{};
};

}  // namespace gifview
