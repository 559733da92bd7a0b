#pragma once

// Each cell's symbol and two colours, chosen for the picture under it and
// for the bytes they take. A symbol shows its foreground in a part of the
// cell: for quarters any group of the four quarters (space, full block,
// halves, quadrants) or the lower or left eighths (and the upper and right
// eighth); for halves the upper or the lower half. For each symbol and the
// colours in force, the colour that shows an area best is the one nearest
// to the picture's mean there, so that only a few tries a cell are needed.
// The choice weighs the picture's error against the bytes of the colour
// escapes and symbols, with one explicit weight per colour depth.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/present/terminal_cells.h"
#include "platform/present/terminal_colours.h"

namespace present {

enum class CellParts { kHalves, kQuarters };

// The picture under one part of a cell: its samples and their colour sums.
struct PartSum {
  std::int32_t count = 0;
  std::array<std::int32_t, 3> sum{};
  bool operator==(const PartSum&) const = default;
};

// Parts in the order upper left, upper right, lower left, lower right (or
// upper, lower for halves).
struct CellSource {
  std::array<PartSum, 4> parts{};
  // The picture in eighths of the cell's height (top first) and width (left
  // first), for the symbols of eighths; none for halves.
  std::array<PartSum, 8> rows{};
  std::array<PartSum, 8> columns{};
  bool operator==(const CellSource&) const = default;
};

// How much a byte weighs against the picture's error: one byte is worth a
// mean squared error per pixel of one cell of ByteWeight(depth), in the
// eye's weighting (3 red, 4 green, 2 blue). The weight grows as the depth's
// colours lie further apart, so that a colour in force stands in for a
// near one but not for the next step of the depth's colours:
// - 24-bit colour, 25: an escape of 19 bytes is spent where it takes the
//   cell's error down by more than 475, about 7 in every channel across the
//   whole cell (more would band smooth gradients);
// - 256 colours, 150: an escape of 11 bytes where it saves more than 1650,
//   about 13.5 in every channel, a third of a step of the colour cube;
// - 16 and 8 colours, 2000: an escape of 5 bytes where it saves more than
//   10000, about 33 in every channel; the next best colour is mostly 85 or
//   more off in a channel, so that a small weight would never trade at all.
// Chosen by measuring the bytes and the picture's mean error on photographs,
// drawings and gradients (bench/viewer/terminal_bytes.sh): at these weights
// the pictures measured stay closer to their source than chafa's of the
// same cells at the same depth.
double ByteWeight(ColourDepth depth);

struct CellChoice {
  ColourDepth depth = ColourDepth::kTrueColour;
  CellParts parts = CellParts::kQuarters;
  bool repeat = false;                 // the terminal repeats a character (REP)
  double byte_weight = 0;
  std::vector<TerminalColour> colours;  // the colours a cell may take
};

// The colours a cell may take at `depth`: those the picture's palette is
// shown in (each entry's nearest at the depth), each once.
std::vector<TerminalColour> DepthColours(ColourDepth depth, const std::vector<std::uint8_t>& palette);

// The cells for `sources`, drawn in this order; `follows[i]` when cell i is
// drawn right after cell i - 1 with no cursor move between. The colours in
// force are unknown before the first.
std::vector<TerminalCell> ChooseCells(const std::vector<const CellSource*>& sources, const std::vector<bool>& follows,
                                      const CellChoice& choice);

}  // namespace present
