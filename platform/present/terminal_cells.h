#pragma once

// A picture as terminal cells (a symbol in two colours each) and the bytes
// that put it on a terminal: a colour escape only where the colour changes,
// a symbol drawn as its inverse where that saves one, and after the first
// frame only the cells that changed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/present/terminal_colours.h"
#include "platform/present/terminal_fit.h"

namespace present {

struct TerminalCell {
  char32_t symbol = U' ';
  TerminalColour foreground = 0;
  TerminalColour background = 0;
  bool operator==(const TerminalCell&) const = default;
};

// `fit.columns` x `fit.rows` cells, top row first.
struct CellFrame {
  CellFit fit;
  ColourDepth depth = ColourDepth::kTrueColour;
  bool repeat = false;  // a run of one symbol may be sent as REP (CSI n b)
  std::vector<TerminalCell> cells;
};

// The bytes of `c` in UTF-8.
std::size_t Utf8Size(char32_t c);

// The bytes reckoned for one cell as the printer sends it. An SGR with
// `parameters` colour parameters of `parameter_bytes` bytes in all (none:
// no escape); a symbol, where with `repeats` it is a repeat of the one
// before, and `repeating` a run of repeats is already under way: the first
// repeat costs about a symbol, later ones next to nothing.
std::size_t SgrBytes(std::size_t parameter_bytes, int parameters);
std::size_t SymbolBytes(char32_t symbol, bool repeats, bool repeating);

// The symbol that shows the other colour where `symbol` shows one (the lower
// half block for the upper half, ...); 0 for a symbol without one.
char32_t InverseSymbol(char32_t symbol);

class CellPrinter {
 public:
  // The bytes that turn what this printer sent last into `frame`: the whole
  // frame the first time, after Forget() and when the fit or depth changed;
  // else only the cells that differ. Each row begins with a cursor position;
  // the colours in force carry over from cell to cell and row to row.
  std::string Print(const CellFrame& frame);
  // The terminal no longer shows the last frame, and its colours are unknown.
  void Forget();

 private:
  CellFrame shown_;
  bool have_shown_ = false;
};

}  // namespace present
