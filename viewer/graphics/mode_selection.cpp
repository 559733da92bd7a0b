// Choosing the graphics mode for a picture.

#include "viewer/graphics/graphics_layer.h"

namespace gifview {

GraphicsLayer::GraphicsLayer(pc::Machine& machine, screen::ScreenKit& kit)
    : machine_(machine), kit_(kit) {
  for (int i = 0; i < 256; ++i) palette.register_of_index[i] = static_cast<std::uint8_t>(i & 0x0F);
}

ModeCode GraphicsLayer::ChooseGraphicsMode(std::uint16_t width, std::uint16_t height,
                                           std::uint16_t last_index) {
  screen.bytes_per_row = 80;
  screen.colour_count = 16;
  screen.screen_width = 640;
  row_writer_ = &GraphicsLayer::WritePlanarRow;

  std::uint8_t display = kit_.DisplayClass();
  bool ega_or_vga = display == kEga || display == kVga;

  if (ega_or_vga && width == 378 && height == 240 && double_small_pictures) {
    screen.screen_width = 756;
    screen.screen_height = 480;
    screen.colour_count = 16;
    row_writer_ = &GraphicsLayer::WriteDoubledRow;
    return kVga640Mode;
  }

  if (display == kVga && svga_chip > 0) {
    screen.mode_table = ModeTable{};
    screen.mode_table = ChipModeTable(svga_chip);
    if (svga_chip == kVesa) {
      for (std::size_t i = 0; i < 6; ++i) {
        if (!vesa_mode_present[i]) screen.mode_table[i].mode_code = kNoMode;
      }
    }
    row_writer_ = &GraphicsLayer::WriteBankedRow;
    screen.colour_count = 256;

    int entry;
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
      screen.screen_height = 200;
      screen.screen_width = 320;
      row_writer_ = &GraphicsLayer::WriteLinearRow;
      screen.colour_count = 256;
      return kVga256Mode;
    }
    while (entry > kSvga640x400 && screen.mode_table[entry - 241].mode_code == kNoMode) --entry;
    const ChipModeEntry& chosen = screen.mode_table[entry - 241];
    screen.colour_count = chosen.colours;
    switch (entry) {
      case kSvga1024x768x16:
      case kSvga1024x768:
        screen.screen_width = 1024;
        screen.screen_height = 768;
        break;
      case kSvga800x600x16:
      case kSvga800x600:
        screen.screen_width = 800;
        screen.screen_height = 600;
        break;
      case kSvga640x480:
        screen.screen_width = 640;
        screen.screen_height = 480;
        break;
      default:
        screen.screen_width = 640;
        screen.screen_height = svga_chip == kEt3000 ? 350 : 400;
        break;
    }
    if (screen.colour_count == 16 && static_cast<std::int16_t>(screen.screen_height) > 480) {
      row_writer_ = &GraphicsLayer::WriteBiosDotRow;
    }
    return chosen.mode_code;
  }

  if (ega_or_vga) {
    screen.bytes_per_row = 80;
    screen.colour_count = 16;
    screen.screen_width = 640;
    row_writer_ = &GraphicsLayer::WritePlanarRow;
    if (height > 350) {
      screen.screen_height = 480;
      return kVga640Mode;
    }
    if (height <= 200 && width <= 640 && last_index < 2) {
      screen.screen_height = 200;
      screen.screen_width = 640;
      row_writer_ = &GraphicsLayer::WriteCga2Row;
      return kCga2Mode;
    }
    if (height <= 200 && width <= 320) {
      screen.screen_height = 200;
      screen.screen_width = 320;
      if (display == kVga) {
        screen.colour_count = 256;
        row_writer_ = &GraphicsLayer::WriteLinearRow;
        return kVga256Mode;
      }
      screen.bytes_per_row = 40;
      return kEga320Mode;
    }
    screen.screen_height = 350;
    return kEga640Mode;
  }

  if (display == kCga) {
    screen.screen_height = 200;
    if (width > 320) {
      row_writer_ = &GraphicsLayer::WriteCga2Row;
      screen.screen_width = 640;
      return kCga2Mode;
    }
    row_writer_ = &GraphicsLayer::WriteCga4Row;
    screen.screen_width = 320;
    return kCga4Mode;
  }

  if (display == kMonochrome) {
    row_writer_ = &GraphicsLayer::WriteHerculesRow;
    screen.screen_height = 350;
    screen.screen_width = 720;
    return kHerculesMode;
  }

  kit_.WriteLine("** Unsupported video system detected **");
  return kNoMode;
}

}  // namespace gifview
