#pragma once

// For tests: turns what a terminal shows of a half-block picture (lower half
// blocks, space and full block cells with their colours, as printed or as
// captured from tmux) back into pixels, two per cell, and compares them with
// the monitor picture scaled down.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/present/terminal_fit.h"

namespace testkit {

struct CapturedPixels {
  int width = 0;   // cells across, times cell_width
  int height = 0;  // cells down, times cell_height
  int cell_width = 1;   // pixels a cell across
  int cell_height = 2;  // and down
  std::vector<std::uint8_t> rgb;
  bool known(int x, int y) const { return mask[static_cast<std::size_t>(y) * width + x] != 0; }
  std::vector<std::uint8_t> mask;  // 1 where a picture cell was seen
};

// Decodes a screen of `columns` x `rows` cells: cursor positioning (CUP,
// CUF), line feeds, SGR 0, 38;2, 48;2, 38;5, 48;5, 30-37, 40-47, 90-97,
// 100-107, 39, 49 and the four symbols (both half blocks, full block, space).
CapturedPixels DecodeHalfBlocks(std::string_view screen, int columns, int rows);

// Decodes a screen of `columns` x `rows` cells drawn in block elements
// (halves, quadrants, eighths, shades), box drawing lines and spaces, into
// 8 x 8 pixels a cell: cursor positioning (CUP, CUF), line feeds, SGR colours
// as above, REP and screen clears. Other symbols take their cell and show
// nothing.
CapturedPixels DecodeSymbols(std::string_view screen, int columns, int rows);

// The colours of every SGR in `bytes`, one entry per colour set, as its
// parameters: "38;5;21", "48;2;0;0;0", "31". Resets (0) are left out.
std::vector<std::string> SgrColours(std::string_view bytes);

struct PictureMatch {
  int compared = 0;      // pixels of the fitted area
  int close = 0;         // within the tolerance in every channel
  double mean_error = 0;  // mean absolute channel difference
};

// `picture` scaled to `width` x `height` by averaging the pixels each
// destination pixel covers.
pc::MonitorPicture ScaleDown(const pc::MonitorPicture& picture, int width, int height);

// Compares the pixels of the `fit` area with `picture` scaled down to it,
// each channel within `tolerance`; a pixel not drawn counts as 255 off in
// each channel.
PictureMatch ComparePicture(const CapturedPixels& captured, const present::CellFit& fit, const pc::MonitorPicture& picture,
                            int tolerance);

}  // namespace testkit
