#include "platform/present/terminal_cell_choice.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_map>

#include "platform/present/cheapest_layer.h"

namespace present {

namespace {

constexpr int kNone = -1;  // no colour known, or none needed

// A symbol and the part of the cell it shows in the foreground: a group of
// parts (bit i: part i), or the lower or left eighths from `first` on.
struct Shape {
  char32_t symbol;
  enum Kind { kParts, kRows, kColumns } kind;
  int mask;   // parts
  int first;  // rows or columns: the first eighth shown
  int last;   // and the one after the last
};

constexpr Shape kHalfShapes[] = {
    {U' ', Shape::kParts, 0, 0, 0}, {U'\u2580', Shape::kParts, 1, 0, 0},
    {U'\u2584', Shape::kParts, 2, 0, 0}, {U'\u2588', Shape::kParts, 3, 0, 0},
};

// The sixteen groups of quarters, the lower and the left eighths, the upper
// and the right eighth.
constexpr Shape kQuarterShapes[] = {
    {U' ', Shape::kParts, 0, 0, 0},       {U'\u2598', Shape::kParts, 1, 0, 0},  {U'\u259D', Shape::kParts, 2, 0, 0},
    {U'\u2580', Shape::kParts, 3, 0, 0},  {U'\u2596', Shape::kParts, 4, 0, 0},  {U'\u258C', Shape::kParts, 5, 0, 0},
    {U'\u259E', Shape::kParts, 6, 0, 0},  {U'\u259B', Shape::kParts, 7, 0, 0},  {U'\u2597', Shape::kParts, 8, 0, 0},
    {U'\u259A', Shape::kParts, 9, 0, 0},  {U'\u2590', Shape::kParts, 10, 0, 0}, {U'\u259C', Shape::kParts, 11, 0, 0},
    {U'\u2584', Shape::kParts, 12, 0, 0}, {U'\u2599', Shape::kParts, 13, 0, 0}, {U'\u259F', Shape::kParts, 14, 0, 0},
    {U'\u2588', Shape::kParts, 15, 0, 0},
    {U'\u2581', Shape::kRows, 0, 7, 8},   {U'\u2582', Shape::kRows, 0, 6, 8},    {U'\u2583', Shape::kRows, 0, 5, 8},
    {U'\u2585', Shape::kRows, 0, 3, 8},   {U'\u2586', Shape::kRows, 0, 2, 8},    {U'\u2587', Shape::kRows, 0, 1, 8},
    {U'\u2594', Shape::kRows, 0, 0, 1},
    {U'\u258F', Shape::kColumns, 0, 0, 1}, {U'\u258E', Shape::kColumns, 0, 0, 2}, {U'\u258D', Shape::kColumns, 0, 0, 3},
    {U'\u258B', Shape::kColumns, 0, 0, 5}, {U'\u258A', Shape::kColumns, 0, 0, 6}, {U'\u2589', Shape::kColumns, 0, 0, 7},
    {U'\u2595', Shape::kColumns, 0, 7, 8},
};

// The colours in force while the cells are printed (indices into the
// choice's colours), and for repeats the symbol just drawn.
struct Pen {
  int foreground = kNone;
  int background = kNone;
  char32_t last = 0;
  bool repeating = false;
  bool operator==(const Pen&) const = default;
};

struct Node {
  Pen pen;
  double cost;
  int parent;  // in the layer before
  TerminalCell cell;
};

using Layer = CheapestLayer<Node>;

class Chooser {
 public:
  explicit Chooser(const CellChoice& choice)
      : choice_(choice),
        part_count_(choice.parts == CellParts::kHalves ? 2 : 4),
        shapes_(choice.parts == CellParts::kHalves ? kHalfShapes : kQuarterShapes),
        shape_count_(choice.parts == CellParts::kHalves ? std::size(kHalfShapes) : std::size(kQuarterShapes)) {
    for (TerminalColour colour : choice.colours) {
      std::array<std::uint8_t, 3> rgb = TerminalColourRgb(colour, choice.depth);
      allowed_rgb_.push_back({rgb[0], rgb[1], rgb[2]});
    }
  }

  std::vector<TerminalCell> Choose(const std::vector<const CellSource*>& sources, const std::vector<bool>& follows) {
    std::vector<Layer> layers(sources.size() + 1);
    layers[0].nodes.push_back(Node{Pen{}, 0, -1, TerminalCell{}});
    // A cell with no picture under it (none is made so) is shown black.
    CellSource black;
    for (PartSum& part : black.parts) part.count = 1;
    for (PartSum& eighth : black.rows) eighth.count = 1;
    for (PartSum& eighth : black.columns) eighth.count = 1;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      bool empty = std::all_of(sources[i]->parts.begin(), sources[i]->parts.end(),
                               [](const PartSum& part) { return part.count == 0; });
      MeasureShapes(empty ? black : *sources[i]);
      Layer& next = layers[i + 1];
      // The cheapest nodes and the shapes that come closest first, so that
      // the layer soon holds nodes cheap enough to rule most tries out.
      std::sort(layers[i].nodes.begin(), layers[i].nodes.end(),
                [](const Node& a, const Node& b) { return a.cost < b.cost; });
      for (std::size_t from = 0; from < layers[i].nodes.size(); ++from) {
        const Node& node = layers[i].nodes[from];
        if (next.Refuses(node.cost + least_error_)) break;
        for (std::size_t k : order_) {
          if (next.Refuses(node.cost + best_error_[k])) break;
          // The colours in force, either way round, and the best ones for
          // the shape's two areas.
          int foregrounds[3];
          int backgrounds[3];
          int foreground_count = Choices(node.pen.foreground, node.pen.background, best_foreground_[k], shown_[k], foregrounds);
          int background_count = Choices(node.pen.background, node.pen.foreground, best_background_[k], hidden_[k], backgrounds);
          for (int f = 0; f < foreground_count; ++f) {
            for (int b = 0; b < background_count; ++b) {
              Try(node, static_cast<int>(from), k, foregrounds[f], backgrounds[b], follows[i], next);
            }
          }
        }
      }
    }
    std::vector<TerminalCell> chosen;
    for (const Node& node : CheapestPath(layers)) chosen.push_back(node.cell);
    return chosen;
  }

 private:
  struct Area;
  // The colours to try in an area: the one in force there, the other one in
  // force, and the best for it, each once; any one colour where the area is
  // empty (it does not show).
  static int Choices(int same, int other, int best, const Area& area, int* out) {
    if (Empty(area)) {
      out[0] = same != kNone ? same : other != kNone ? other : best;
      return 1;
    }
    int count = 0;
    for (int colour : {same, other, best}) {
      if (colour == kNone || std::find(out, out + count, colour) != out + count) continue;
      out[count++] = colour;
    }
    return count;
  }

  struct Area {
    double count = 0;
    std::array<double, 3> sum{};
  };
  static bool Empty(const Area& area) { return area.count == 0; }

  // The number of `colour` in the colours met so far.
  int Index(TerminalColour colour) {
    auto [found, added] = index_.emplace(colour, static_cast<int>(colours_.size()));
    if (!added) return found->second;
    colours_.push_back(colour);
    std::array<std::uint8_t, 3> rgb = TerminalColourRgb(colour, choice_.depth);
    rgb_.push_back({static_cast<double>(rgb[0]), static_cast<double>(rgb[1]), static_cast<double>(rgb[2])});
    std::string text;
    AppendColourParameters(colour, choice_.depth, false, &text);
    foreground_size_.push_back(text.size());
    text.clear();
    AppendColourParameters(colour, choice_.depth, true, &text);
    background_size_.push_back(text.size());
    return found->second;
  }

  // For each shape, the picture under its foreground and its background
  // area, and the colours that show each best (the nearest to its mean).
  void MeasureShapes(const CellSource& source) {
    Area total;
    for (int p = 0; p < part_count_; ++p) Add(source.parts[static_cast<std::size_t>(p)], &total);
    scale_ = total.count > 0 ? 1.0 / total.count : 0.0;
    for (std::size_t k = 0; k < shape_count_; ++k) {
      const Shape& shape = shapes_[k];
      Area shown;
      if (shape.kind == Shape::kParts) {
        for (int p = 0; p < part_count_; ++p) {
          if (shape.mask & (1 << p)) Add(source.parts[static_cast<std::size_t>(p)], &shown);
        }
      } else {
        const auto& eighths = shape.kind == Shape::kRows ? source.rows : source.columns;
        for (int e = shape.first; e < shape.last; ++e) Add(eighths[static_cast<std::size_t>(e)], &shown);
      }
      Area hidden = total;
      hidden.count -= shown.count;
      for (std::size_t c = 0; c < 3; ++c) hidden.sum[c] -= shown.sum[c];
      shown_[k] = shown;
      hidden_[k] = hidden;
      best_foreground_[k] = Empty(shown) ? kNone : Index(Nearest(Mean(shown)));
      best_background_[k] = Empty(hidden) ? kNone : Index(Nearest(Mean(hidden)));
      // No colours show the shape closer than its best ones.
      best_error_[k] = (Empty(shown) ? 0 : Error(best_foreground_[k], shown)) +
                       (Empty(hidden) ? 0 : Error(best_background_[k], hidden));
    }
    order_.resize(shape_count_);
    for (std::size_t k = 0; k < shape_count_; ++k) order_[k] = k;
    std::sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) { return best_error_[a] < best_error_[b]; });
    least_error_ = best_error_[order_[0]];
  }

  static void Add(const PartSum& part, Area* area) {
    area->count += part.count;
    for (std::size_t c = 0; c < 3; ++c) area->sum[c] += part.sum[c];
  }
  static std::array<std::uint8_t, 3> Mean(const Area& area) {
    std::array<std::uint8_t, 3> mean{};
    for (std::size_t c = 0; c < 3; ++c) {
      mean[c] = static_cast<std::uint8_t>(std::clamp(area.sum[c] / area.count + 0.5, 0.0, 255.0));
    }
    return mean;
  }

  // The error of `colour` over `area`, per pixel of the cell, leaving out
  // what is the same for all colours (the sum of the squares of the
  // picture's own values).
  double Error(int colour, const Area& area) const {
    if (Empty(area)) return 0;
    const std::array<double, 3>& value = rgb_[static_cast<std::size_t>(colour)];
    double error = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      error += kEyeWeights[c] * value[c] * (area.count * value[c] - 2 * area.sum[c]);
    }
    return error * scale_;
  }

  // The colour that shows `rgb` best: itself where any colour may be
  // shown, else the nearest of those allowed.
  TerminalColour Nearest(const std::array<std::uint8_t, 3>& rgb) {
    if (allowed_rgb_.empty()) return NearestTerminalColour(rgb, choice_.depth);
    TerminalColour packed = (TerminalColour{rgb[0]} << 16) | (TerminalColour{rgb[1]} << 8) | rgb[2];
    auto known = nearest_.find(packed);
    if (known != nearest_.end()) return known->second;
    std::size_t best = 0;
    int best_distance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < allowed_rgb_.size(); ++i) {
      int distance = ColourDistance(rgb, allowed_rgb_[i]);
      if (distance < best_distance) {
        best_distance = distance;
        best = i;
      }
    }
    nearest_.emplace(packed, choice_.colours[best]);
    return choice_.colours[best];
  }

  void Try(const Node& node, int from, std::size_t k, int foreground, int background, bool follows,
           Layer& next) const {
    // A colour the symbol does not show stays as it is.
    bool shows_foreground = !Empty(shown_[k]);
    bool shows_background = !Empty(hidden_[k]);
    double error = (shows_foreground ? Error(foreground, shown_[k]) : 0) +
                   (shows_background ? Error(background, hidden_[k]) : 0);
    std::size_t parameter_bytes = 0;
    int parameters = 0;
    if (shows_foreground && foreground != node.pen.foreground) {
      parameter_bytes += foreground_size_[static_cast<std::size_t>(foreground)];
      ++parameters;
    }
    if (shows_background && background != node.pen.background) {
      parameter_bytes += background_size_[static_cast<std::size_t>(background)];
      ++parameters;
    }
    char32_t symbol = shapes_[k].symbol;
    Pen pen = node.pen;
    bool repeats = choice_.repeat && follows && parameters == 0 && pen.last == symbol;
    std::size_t bytes = SgrBytes(parameter_bytes, parameters) + SymbolBytes(symbol, repeats, pen.repeating);
    double cost = node.cost + error + choice_.byte_weight * static_cast<double>(bytes);
    if (next.Refuses(cost)) return;
    pen.repeating = repeats;
    pen.last = choice_.repeat ? symbol : 0;
    if (shows_foreground) pen.foreground = foreground;
    if (shows_background) pen.background = background;
    TerminalCell cell;
    cell.symbol = symbol;
    cell.foreground = colours_[static_cast<std::size_t>(shows_foreground ? foreground : background)];
    cell.background = colours_[static_cast<std::size_t>(shows_background ? background : foreground)];
    next.Offer(Node{pen, cost, from, cell});
  }

  const CellChoice& choice_;
  int part_count_;
  std::vector<std::array<std::uint8_t, 3>> allowed_rgb_;
  std::unordered_map<TerminalColour, TerminalColour> nearest_;  // by the colour asked for
  // The colours met so far, by number, with their escapes' sizes.
  std::unordered_map<TerminalColour, int> index_;
  std::vector<TerminalColour> colours_;
  std::vector<std::array<double, 3>> rgb_;
  std::vector<std::size_t> foreground_size_;
  std::vector<std::size_t> background_size_;
  const Shape* shapes_;
  std::size_t shape_count_;
  // The current cell, by shape.
  double scale_ = 0;
  std::array<Area, std::size(kQuarterShapes)> shown_;
  std::array<Area, std::size(kQuarterShapes)> hidden_;
  std::array<int, std::size(kQuarterShapes)> best_foreground_;
  std::array<int, std::size(kQuarterShapes)> best_background_;
  std::array<double, std::size(kQuarterShapes)> best_error_;
  std::vector<std::size_t> order_;  // shapes by their best error
  double least_error_ = 0;
};

}  // namespace

double ByteWeight(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::kTrueColour: return 25.0;
    case ColourDepth::k256: return 150.0;
    case ColourDepth::k16:
    case ColourDepth::k8: return 2000.0;
  }
  return 0.0;
}

std::vector<TerminalColour> DepthColours(ColourDepth depth, const std::vector<std::uint8_t>& palette) {
  std::vector<TerminalColour> colours;
  for (std::size_t i = 0; i + 2 < palette.size(); i += 3) {
    TerminalColour colour = NearestTerminalColour({palette[i], palette[i + 1], palette[i + 2]}, depth);
    if (std::find(colours.begin(), colours.end(), colour) == colours.end()) colours.push_back(colour);
  }
  return colours;
}

std::vector<TerminalCell> ChooseCells(const std::vector<const CellSource*>& sources, const std::vector<bool>& follows,
                                      const CellChoice& choice) {
  if (sources.empty()) return {};
  return Chooser(choice).Choose(sources, follows);
}

}  // namespace present
