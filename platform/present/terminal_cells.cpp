#include "platform/present/terminal_cells.h"

#include <algorithm>
#include <cstdint>

#include "platform/present/cheapest_layer.h"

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

// The colours in force on the terminal while a frame is printed; kUnknown
// before the first is set.
constexpr std::int64_t kUnknown = -1;
struct Pen {
  std::int64_t foreground = kUnknown;
  std::int64_t background = kUnknown;
  // For the planner: the symbol just drawn where a repeat may follow (0
  // none), and whether a repeat of it is already under way.
  char32_t last = 0;
  bool repeating = false;
  bool operator==(const Pen&) const = default;
};

// One way to draw a cell: its symbol and the colours it needs (kUnknown:
// the cell does not care, a space's foreground or a full block's
// background).
struct CellForm {
  char32_t symbol;
  std::int64_t foreground;
  std::int64_t background;
};

// The forms a cell may take: a cell of one colour as a space on it or a
// full block in it; a two-colour cell as its symbol, or the inverse symbol
// with the colours swapped.
int FormsOf(const TerminalCell& cell, CellForm forms[2]) {
  TerminalColour foreground = cell.symbol == U' ' ? cell.background : cell.foreground;
  TerminalColour background = cell.symbol == kFullBlock ? cell.foreground : cell.background;
  if (foreground == background) {
    forms[0] = {U' ', kUnknown, background};
    forms[1] = {kFullBlock, foreground, kUnknown};
    return 2;
  }
  forms[0] = {cell.symbol, foreground, background};
  char32_t inverse = InverseSymbol(cell.symbol);
  if (inverse == 0) return 1;
  forms[1] = {inverse, background, foreground};
  return 2;
}

// Chooses each cell's form so that the frame takes the fewest bytes (its
// colour escapes, and with `repeat` its runs of one symbol): the best few
// pens after each cell are kept, with how they were reached.
class FramePlanner {
 public:
  FramePlanner(ColourDepth depth, bool repeat) : depth_(depth), repeat_(repeat) {}

  // The forms chosen for `cells`, in order; `follows[i]` when cell i is
  // drawn right after cell i - 1, with no cursor move between.
  std::vector<CellForm> Plan(const std::vector<const TerminalCell*>& cells, const std::vector<bool>& follows) {
    std::vector<CheapestLayer<Node>> layers(cells.size() + 1);
    layers[0].nodes.push_back(Node{Pen{}, 0, -1, CellForm{}});
    for (std::size_t i = 0; i < cells.size(); ++i) {
      CellForm forms[2];
      int count = FormsOf(*cells[i], forms);
      CheapestLayer<Node>& next = layers[i + 1];
      for (std::size_t from = 0; from < layers[i].nodes.size(); ++from) {
        const Node& node = layers[i].nodes[from];
        for (int f = 0; f < count; ++f) {
          const CellForm& form = forms[f];
          Pen pen = node.pen;
          std::size_t sgr = SgrSize(pen, form);
          std::size_t cost = node.cost + sgr;
          bool repeats = repeat_ && follows[i] && sgr == 0 && pen.last == form.symbol;
          cost += SymbolBytes(form.symbol, repeats, pen.repeating);
          pen.repeating = repeats;
          pen.last = repeat_ ? form.symbol : 0;
          if (form.foreground != kUnknown) pen.foreground = form.foreground;
          if (form.background != kUnknown) pen.background = form.background;
          next.Offer(Node{pen, cost, static_cast<int>(from), form});
        }
      }
    }
    std::vector<CellForm> chosen;
    for (const Node& node : CheapestPath(layers)) chosen.push_back(node.form);
    return chosen;
  }

  // Bytes of the one SGR that sets what `form` needs and `pen` lacks.
  std::size_t SgrSize(const Pen& pen, const CellForm& form) const {
    std::size_t size = 0;
    int parts = 0;
    if (form.foreground != kUnknown && form.foreground != pen.foreground) {
      size += ParameterSize(static_cast<TerminalColour>(form.foreground), false);
      ++parts;
    }
    if (form.background != kUnknown && form.background != pen.background) {
      size += ParameterSize(static_cast<TerminalColour>(form.background), true);
      ++parts;
    }
    return present::SgrBytes(size, parts);
  }

 private:
  struct Node {
    Pen pen;
    std::size_t cost;
    int parent;  // in the layer before
    CellForm form;
  };

  std::size_t ParameterSize(TerminalColour colour, bool background) const {
    std::string text;
    AppendColourParameters(colour, depth_, background, &text);
    return text.size();
  }

  ColourDepth depth_;
  bool repeat_;
};

// Writes cells in their chosen forms, setting only the colours that change;
// with `repeat`, a run of one symbol goes out once and then as REP.
class FramePrinter {
 public:
  FramePrinter(ColourDepth depth, bool repeat, std::string* out) : depth_(depth), repeat_(repeat), out_(out) {}
  ~FramePrinter() { Flush(); }

  void Put(const CellForm& form) {
    bool set_foreground = form.foreground != kUnknown && form.foreground != pen_.foreground;
    bool set_background = form.background != kUnknown && form.background != pen_.background;
    if (repeat_ && !set_foreground && !set_background && run_ > 0 && form.symbol == last_) {
      ++run_;
      return;
    }
    Flush();
    if (set_foreground || set_background) {
      *out_ += "\x1b[";
      if (set_foreground) {
        AppendColourParameters(static_cast<TerminalColour>(form.foreground), depth_, false, out_);
        pen_.foreground = form.foreground;
      }
      if (set_background) {
        if (set_foreground) *out_ += ';';
        AppendColourParameters(static_cast<TerminalColour>(form.background), depth_, true, out_);
        pen_.background = form.background;
      }
      *out_ += 'm';
    }
    AppendUtf8(form.symbol, out_);
    last_ = form.symbol;
    run_ = 1;
  }
  // The cursor moves: what is held of a run goes out first.
  void Flush() {
    if (run_ > 1) {
      std::size_t repeats = run_ - 1;
      std::string rep = "\x1b[" + std::to_string(repeats) + "b";
      if (rep.size() < repeats * Utf8Size(last_)) {
        *out_ += rep;
      } else {
        for (std::size_t i = 0; i < repeats; ++i) AppendUtf8(last_, out_);
      }
    }
    run_ = 0;
  }

 private:
  ColourDepth depth_;
  bool repeat_;
  std::string* out_;
  Pen pen_;
  char32_t last_ = 0;
  std::size_t run_ = 0;  // cells of `last_` drawn or held
};

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

bool SameFit(const CellFit& a, const CellFit& b) {
  return a.columns == b.columns && a.rows == b.rows && a.left == b.left && a.top == b.top;
}

}  // namespace

std::size_t Utf8Size(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

std::size_t SgrBytes(std::size_t parameter_bytes, int parameters) {
  return parameters == 0 ? 0 : parameter_bytes + 3 + static_cast<std::size_t>(parameters - 1);  // CSI, m and the ;
}

std::size_t SymbolBytes(char32_t symbol, bool repeats, bool repeating) {
  return repeats && repeating ? 0 : Utf8Size(symbol);
}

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
  const int columns = frame.fit.columns;
  std::vector<const TerminalCell*> changed;
  std::vector<std::size_t> places;
  std::vector<bool> follows;
  for (std::size_t at = 0; at < frame.cells.size(); ++at) {
    if (!whole && frame.cells[at] == shown_.cells[at]) continue;
    follows.push_back(!places.empty() && places.back() + 1 == at && at % static_cast<std::size_t>(columns) != 0);
    changed.push_back(&frame.cells[at]);
    places.push_back(at);
  }
  std::vector<CellForm> forms = FramePlanner(frame.depth, frame.repeat).Plan(changed, follows);
  std::string out;
  FramePrinter printer(frame.depth, frame.repeat, &out);
  int row = -1;
  int cursor = -1;  // the column the cursor stands at in `row`
  for (std::size_t i = 0; i < places.size(); ++i) {
    int cell_row = static_cast<int>(places[i] / static_cast<std::size_t>(columns));
    int column = static_cast<int>(places[i] % static_cast<std::size_t>(columns));
    if (cell_row != row || cursor != column) {
      printer.Flush();
      if (cell_row == row && column > cursor && column - cursor <= 3) {
        out += "\x1b[" + (column - cursor == 1 ? std::string() : std::to_string(column - cursor)) + "C";
      } else {
        out += CursorTo(frame.fit.top + cell_row, frame.fit.left + column);
      }
      row = cell_row;
    }
    printer.Put(forms[i]);
    cursor = column + 1;
  }
  printer.Flush();
  shown_ = frame;
  have_shown_ = true;
  return out;
}

void CellPrinter::Forget() { have_shown_ = false; }

}  // namespace present
