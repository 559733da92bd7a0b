#pragma once

// How the monitor picture is fitted into a terminal, and which of the
// terminal's picture forms is used.

#include <string>
#include <string_view>

namespace present {

enum class TerminalGraphics {
  kKitty,       // the kitty graphics protocol
  kSixel,       // DEC sixels
  kSymbols,     // Unicode half blocks and quadrants: 2 x 2 pixels per cell
  kHalfBlocks,  // only the half blocks, the full block and the space: 1 x 2 pixels per cell
};

// The terminal's size in cells and, when it tells, in pixels.
struct TerminalSize {
  int columns = 80;
  int rows = 24;
  int width_pixels = 0;
  int height_pixels = 0;
};

// The size of one cell in pixels: from the terminal's pixel size, else
// 10 x 20.
struct CellSize {
  int width = 10;
  int height = 20;
};
CellSize CellSizeOf(const TerminalSize& size);

// Where the picture goes: a canvas of `columns` x `rows` cells whose top-left
// cell is (`left`, `top`), counted from 0.
struct CellFit {
  int columns = 0;
  int rows = 0;
  int left = 0;
  int top = 0;
};

// The largest canvas that shows a picture of display aspect
// `aspect_width`:`aspect_height` (the shape of the tube, not the pixel
// count) undistorted on cells of `cell`, centred. Pixel forms keep the last
// row free, so that the image never scrolls the screen.
CellFit FitPicture(const TerminalSize& size, const CellSize& cell, int aspect_width, int aspect_height,
                   TerminalGraphics graphics);

// Reads a picture form setting: kitty, sixel, symbols or blocks, in any
// letter case. False for anything else.
bool ParseTerminalGraphics(std::string_view value, TerminalGraphics* graphics);

// What a terminal's reply to the primary device attributes query (CSI c) says
// about sixels: "CSI ? 62;4;22 c" lists 4 when it draws them. `reply` may hold
// other bytes around it; false when no whole reply is there.
bool ParseDeviceAttributes(std::string_view reply, bool* sixel);

// The colour count in `reply`'s answer to the XTGETTCAP query for "colors"
// ("DCS 1 + r 636f6c6f7273 = 323536 ST" for 256); -1 when there is none.
int ColourCountReply(std::string_view reply);

// True when `reply` holds the kitty graphics protocol's answer "OK" to the
// query with id 31.
bool HasKittyReply(std::string_view reply);

}  // namespace present
