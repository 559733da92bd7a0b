#include "platform/present/terminal_cells.h"

#include <optional>

namespace present {

namespace {

constexpr char32_t kFullBlock = U'\u2588';

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t Utf8Size(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The colours in force on the terminal while a frame is printed.
struct Pen {
  std::optional<TerminalColour> foreground;
  std::optional<TerminalColour> background;
};

class FramePrinter {
 public:
  FramePrinter(ColourDepth depth, std::string* out) : depth_(depth), out_(out) {}

  // The cell as whichever of its forms needs the fewest bytes.
  void Put(const TerminalCell& cell) {
    TerminalCell plain = cell;
    if (plain.symbol == U' ') plain.foreground = plain.background;
    if (plain.symbol == kFullBlock) plain.background = plain.foreground;
    if (plain.foreground == plain.background) {
      // One colour: a space on it, or a full block in it.
      TerminalColour colour = plain.foreground;
      std::size_t as_space = 1 + SgrSize(std::nullopt, colour);
      std::size_t as_block = Utf8Size(kFullBlock) + SgrSize(colour, std::nullopt);
      if (as_block < as_space) {
        Emit(TerminalCell{kFullBlock, colour, pen_.background.value_or(colour)}, true, false);
      } else {
        Emit(TerminalCell{U' ', pen_.foreground.value_or(colour), colour}, false, true);
      }
      return;
    }
    TerminalCell best = plain;
    char32_t inverse = InverseSymbol(plain.symbol);
    if (inverse != 0) {
      TerminalCell swapped{inverse, plain.background, plain.foreground};
      if (Cost(swapped) < Cost(plain)) best = swapped;
    }
    Emit(best, true, true);
  }

 private:
  std::size_t ParameterSize(TerminalColour colour, bool background) const {
    std::string text;
    AppendColourParameters(colour, depth_, background, &text);
    return text.size();
  }
  // Bytes of the one SGR that sets what differs from the pen.
  std::size_t SgrSize(std::optional<TerminalColour> foreground, std::optional<TerminalColour> background) const {
    std::size_t size = 0;
    int parts = 0;
    if (foreground && pen_.foreground != foreground) {
      size += ParameterSize(*foreground, false);
      ++parts;
    }
    if (background && pen_.background != background) {
      size += ParameterSize(*background, true);
      ++parts;
    }
    return parts == 0 ? 0 : size + 3 + static_cast<std::size_t>(parts - 1);
  }
  std::size_t Cost(const TerminalCell& cell) const {
    return Utf8Size(cell.symbol) + SgrSize(cell.foreground, cell.background);
  }
  void Emit(const TerminalCell& cell, bool uses_foreground, bool uses_background) {
    bool set_foreground = uses_foreground && pen_.foreground != cell.foreground;
    bool set_background = uses_background && pen_.background != cell.background;
    if (set_foreground || set_background) {
      *out_ += "\x1b[";
      if (set_foreground) {
        AppendColourParameters(cell.foreground, depth_, false, out_);
        pen_.foreground = cell.foreground;
      }
      if (set_background) {
        if (set_foreground) *out_ += ';';
        AppendColourParameters(cell.background, depth_, true, out_);
        pen_.background = cell.background;
      }
      *out_ += 'm';
    }
    AppendUtf8(cell.symbol, out_);
  }

  ColourDepth depth_;
  std::string* out_;
  Pen pen_;
};

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

bool SameFit(const CellFit& a, const CellFit& b) {
  return a.columns == b.columns && a.rows == b.rows && a.left == b.left && a.top == b.top;
}

}  // namespace

char32_t InverseSymbol(char32_t symbol) {
  switch (symbol) {
    case U'\u2580': return U'\u2584';  // upper half, lower half
    case U'\u2584': return U'\u2580';
    case U'\u258C': return U'\u2590';  // left half, right half
    case U'\u2590': return U'\u258C';
    case U'\u2587': return U'\u2594';  // lower seven eighths, upper eighth
    case U'\u2594': return U'\u2587';
    case U'\u2589': return U'\u2595';  // left seven eighths, right eighth
    case U'\u2595': return U'\u2589';
    case U'\u2596': return U'\u259C';  // quadrants and their complements
    case U'\u259C': return U'\u2596';
    case U'\u2597': return U'\u259B';
    case U'\u259B': return U'\u2597';
    case U'\u2598': return U'\u259F';
    case U'\u259F': return U'\u2598';
    case U'\u259D': return U'\u2599';
    case U'\u2599': return U'\u259D';
    case U'\u259A': return U'\u259E';
    case U'\u259E': return U'\u259A';
    default: return 0;
  }
}

std::string CellPrinter::Print(const CellFrame& frame) {
  bool whole = !have_shown_ || !SameFit(frame.fit, shown_.fit) || frame.depth != shown_.depth ||
               shown_.cells.size() != frame.cells.size();
  std::string out;
  FramePrinter printer(frame.depth, &out);
  const int columns = frame.fit.columns;
  for (int row = 0; row < frame.fit.rows; ++row) {
    int cursor = -1;  // the column the cursor stands at in this row; -1 not in it
    for (int column = 0; column < columns; ++column) {
      std::size_t at = static_cast<std::size_t>(row) * columns + column;
      const TerminalCell& cell = frame.cells[at];
      if (!whole && cell == shown_.cells[at]) continue;
      if (cursor != column) {
        if (cursor >= 0 && column - cursor <= 3) {
          out += "\x1b[" + (column - cursor == 1 ? std::string() : std::to_string(column - cursor)) + "C";
        } else {
          out += CursorTo(frame.fit.top + row, frame.fit.left + column);
        }
      }
      printer.Put(cell);
      cursor = column + 1;
    }
  }
  shown_ = frame;
  have_shown_ = true;
  return out;
}

void CellPrinter::Forget() { have_shown_ = false; }

}  // namespace present
