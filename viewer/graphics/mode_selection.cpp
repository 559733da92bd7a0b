// Choosing the graphics mode for a picture.

#include "platform/screen/kit/video_services.h"
#include "viewer/graphics/graphics_layer.h"

namespace gifview {

// Turns a picture's size and last colour index into a ChosenMode that suits the display class and
// the super-VGA chip. ChooseGraphicsMode takes a fresh copy of the chip's table, marks the VESA
// modes the BIOS does not list as absent, and hands it to Choose, which returns at the first
// branch that fits. The result stays in mode_, and WriterOf turns its layout into the row writer.
// The adapter is not switched here.
GraphicsLayer::GraphicsLayer(pc::Machine& machine, screen::ScreenKit& kit, const GraphicsSettings& settings)
    : machine_(machine), kit_(kit), settings_(settings), chip_(FindSvgaChip(settings.svga_chip)) {}

GraphicsLayer::RowWriter GraphicsLayer::WriterOf(RowLayout layout) {
  switch (layout) {
    case RowLayout::kPlanar: return &GraphicsLayer::WritePlanarRow;
    case RowLayout::kDoubled: return &GraphicsLayer::WriteDoubledRow;
    case RowLayout::kCga4: return &GraphicsLayer::WriteCga4Row;
    case RowLayout::kCga2: return &GraphicsLayer::WriteCga2Row;
    case RowLayout::kLinear: return &GraphicsLayer::WriteLinearRow;
    case RowLayout::kBanked: return &GraphicsLayer::WriteBankedRow;
    case RowLayout::kBiosDot: return &GraphicsLayer::WriteBiosDotRow;
    case RowLayout::kHercules: return &GraphicsLayer::WriteHerculesRow;
  }
  // Reached only by a value outside the enumerators.
  return &GraphicsLayer::WritePlanarRow;
}

namespace {

// The mode for a picture on `display`, `chip` and `table` on the super-VGA
// path (the VESA entries the BIOS does not list already absent). An
// unusable display says so on `kit`'s text screen.
ChosenMode Choose(screen::ScreenKit& kit, screen::DisplayClass display, const SvgaChip* chip, const ModeTable& table,
                  bool double_small_pictures, std::uint16_t width, std::uint16_t height, std::uint16_t last_index) {
  // Each branch sets only what differs from these defaults, and the mode stays kNoMode until a
  // branch sets it.
  ChosenMode chosen;  // 640 wide, 16 colours, 80 bytes a row, planar
  const bool ega_or_vga = display == screen::kEga || display == screen::kVga;

  // Tested before the chip, so a super-VGA adapter doubles such a picture too. The width recorded
  // is twice 378, not the 640 columns of mode 12h.
  if (ega_or_vga && width == 378 && height == 240 && double_small_pictures) {
    chosen.screen_width = 756;
    chosen.screen_height = 480;
    chosen.doubled = true;
    chosen.layout = RowLayout::kDoubled;
    chosen.mode = kVga640Mode;
    return chosen;
  }

  if (display == screen::kVga && chip != nullptr) {
    chosen.layout = RowLayout::kBanked;
    chosen.colour_count = 256;
    ModeCode entry;
    // Height alone picks the first entry to try; width counts only when no range matches, which is
    // at 200 rows or fewer, or above 32767.
    if (height >= 601 && height <= 32767) {
      entry = kSvga1024x768;
    } else if (height >= 481 && height <= 600) {
      entry = kSvga800x600;
    } else if (height >= 401 && height <= 480) {
      entry = kSvga640x480;
    } else if (height >= 201 && height <= 400) {
      entry = kSvga640x400;
    } else if (width > 320) {
      entry = kSvga640x400;
    } else {
      chosen.screen_height = 200;
      chosen.screen_width = 320;
      chosen.layout = RowLayout::kLinear;
      chosen.mode = kVga256Mode;
      return chosen;
    }
    // Entry 241 is the floor, taken without looking at its mark.
    while (entry > kSvga640x400 && table[EntryIndex(entry)].mode_code == kNoMode) --entry;
    // The floor entry may itself be absent: with a BIOS that lists only 101h and 103h, a 640 x 400
    // picture starts at the floor and takes kNoMode from it, with no line on the text screen.
    const ChipModeEntry& found = table[EntryIndex(entry)];
    chosen.colour_count = found.colours;
    chosen.screen_width = found.width;
    chosen.screen_height = found.height;
    if (chosen.colour_count == 16 && static_cast<std::int16_t>(chosen.screen_height) > 480) {
      chosen.layout = RowLayout::kBiosDot;
    }
    chosen.mode = found.mode_code;
    return chosen;
  }

  if (ega_or_vga) {
    if (height > 350) {
      chosen.screen_height = 480;
      chosen.mode = kVga640Mode;
      return chosen;
    }
    // Must precede the 320-column test: a 300 x 200 picture with last index 1 gets 640 columns
    // here, while last index 3 goes on to a 320-column mode.
    if (height <= 200 && width <= 640 && last_index < 2) {
      chosen.screen_height = 200;
      chosen.layout = RowLayout::kCga2;
      chosen.mode = kCga2Mode;
      return chosen;
    }
    if (height <= 200 && width <= 320) {
      chosen.screen_height = 200;
      chosen.screen_width = 320;
      if (display == screen::kVga) {
        chosen.colour_count = 256;
        chosen.layout = RowLayout::kLinear;
        chosen.mode = kVga256Mode;
        return chosen;
      }
      // 320 pixels at one bit per plane take 40 bytes.
      chosen.bytes_per_row = 40;
      chosen.mode = kEga320Mode;
      return chosen;
    }
    // Left are pictures of 201 to 350 rows, and lower ones too wide for the modes above.
    chosen.screen_height = 350;
    chosen.mode = kEga640Mode;
    return chosen;
  }

  if (display == screen::kCga) {
    chosen.screen_height = 200;
    if (width > 320) {
      chosen.layout = RowLayout::kCga2;
      chosen.mode = kCga2Mode;
      return chosen;
    }
    chosen.layout = RowLayout::kCga4;
    chosen.screen_width = 320;
    chosen.mode = kCga4Mode;
    return chosen;
  }

  if (display == screen::kMonochrome) {
    chosen.layout = RowLayout::kHercules;
    chosen.screen_height = 350;
    chosen.screen_width = 720;
    chosen.mode = kHerculesMode;
    return chosen;
  }
  kit.WriteLine("** Unsupported video system detected **");
  return chosen;  // kNoMode
}

}  // namespace

// Call this before PrepareColours, since it resets the palette. The reference returned is to
// mode_, so the next call changes what it shows.
const ChosenMode& GraphicsLayer::ChooseGraphicsMode(std::uint16_t width, std::uint16_t height,
                                                    std::uint16_t last_index) {
  const screen::DisplayClass display = kit_.DisplayClass();
  mode_table_ = ChipModeTable(settings_.svga_chip);
  if (chip_ != nullptr && chip_->vesa) {
    for (std::size_t i = 0; i < mode_table_.size(); ++i) {
      // Index i stands for VESA mode 100h + i, so index 3 is 103h.
      if (!settings_.vesa_mode_present[i]) mode_table_[i].mode_code = kNoMode;
    }
  }
  mode_ = Choose(kit_, display, chip_, mode_table_, settings_.double_small_pictures, width, height, last_index);
  row_writer_ = WriterOf(mode_.layout);
  palette_ = PaletteTables{};  // nothing prepared for this picture yet
  return mode_;
}

}  // namespace gifview
