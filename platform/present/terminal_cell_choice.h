#pragma once

// Each cell's symbol and two colours, chosen for the picture under it and
// for the bytes they take: a cell is cut into parts (its four quarters, or
// its two halves), and every quarter or half shows one of the two colours,
// so that a symbol exists for each way of sharing them out (space, full
// block, halves, quadrants). The choice weighs the picture's error against
// the bytes of the colour escapes and symbols, with one explicit weight.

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
  bool operator==(const CellSource&) const = default;
};

// How much a byte weighs against the picture's error: one byte is worth a
// mean squared error per pixel of one cell of ByteWeight(depth), in the
// eye's weighting (3 red, 4 green, 2 blue). The weight is larger where the
// depth's colours lie further apart: in 16 and 8 colours the next best
// colour is mostly 85 or more off in a channel, so that a small weight never
// trades at all. 150 for 24-bit and 256 colours: a colour escape of 11 bytes
// is kept where it takes a cell's error down by more than 1650, about 13.5 in
// every channel across the whole cell; 1500 for 16 and 8 colours: an escape
// of 5 bytes where it takes the error down by more than 7500, about 29 in
// every channel. Chosen by measuring the bytes and the picture's mean error
// on photographs and drawings (bench/viewer/terminal_bytes.sh): at these
// weights the error stays at or below that of a choice by colour alone.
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
