#include "platform/present/terminal_cell_choice.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>

namespace present {

namespace {

constexpr std::array<int, 3> kEyeWeights = {3, 4, 2};
constexpr int kNone = -1;  // no colour known, or none needed

// The symbol that shows the foreground in the parts of `mask` (bit i: part i)
// and the background in the rest.
char32_t SymbolOf(CellParts parts, int mask) {
  if (parts == CellParts::kHalves) {
    static constexpr char32_t kHalves[4] = {U' ', U'\u2580', U'\u2584', U'\u2588'};
    return kHalves[mask];
  }
  static constexpr char32_t kQuarters[16] = {
      U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
      U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588',
  };
  return kQuarters[mask];
}

std::size_t Utf8Size(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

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

constexpr std::size_t kBeam = 16;

// Keeps the cheapest node of each pen, and the kBeam cheapest pens.
void Offer(std::vector<Node>& layer, const Node& node) {
  for (Node& held : layer) {
    if (held.pen == node.pen) {
      if (node.cost < held.cost) held = node;
      return;
    }
  }
  if (layer.size() < kBeam) {
    layer.push_back(node);
    return;
  }
  auto worst = std::max_element(layer.begin(), layer.end(), [](const Node& a, const Node& b) { return a.cost < b.cost; });
  if (node.cost < worst->cost) *worst = node;
}

class Chooser {
 public:
  explicit Chooser(const CellChoice& choice) : choice_(choice), part_count_(choice.parts == CellParts::kHalves ? 2 : 4) {
    for (TerminalColour colour : choice.colours) {
      std::array<std::uint8_t, 3> rgb = TerminalColourRgb(colour, choice.depth);
      allowed_rgb_.push_back({rgb[0], rgb[1], rgb[2]});
    }
  }

  std::vector<TerminalCell> Choose(const std::vector<const CellSource*>& sources, const std::vector<bool>& follows) {
    std::vector<std::vector<Node>> layers(sources.size() + 1);
    layers[0].push_back(Node{Pen{}, 0, -1, TerminalCell{}});
    std::vector<int> options;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      source_ = sources[i];
      ++cell_;
      std::vector<int> candidates = Candidates();
      std::vector<Node>& next = layers[i + 1];
      for (std::size_t from = 0; from < layers[i].size(); ++from) {
        const Node& node = layers[i][from];
        options = candidates;
        for (int held : {node.pen.foreground, node.pen.background}) {
          if (held != kNone && std::find(options.begin(), options.end(), held) == options.end()) options.push_back(held);
        }
        for (int foreground : options) {
          for (int background : options) {
            Try(node, static_cast<int>(from), foreground, background, follows[i], next);
          }
        }
      }
    }
    std::vector<TerminalCell> chosen(sources.size());
    int at = 0;
    for (std::size_t j = 1; j < layers.back().size(); ++j) {
      if (layers.back()[j].cost < layers.back()[static_cast<std::size_t>(at)].cost) at = static_cast<int>(j);
    }
    for (std::size_t i = sources.size(); i > 0; --i) {
      const Node& node = layers[i][static_cast<std::size_t>(at)];
      chosen[i - 1] = node.cell;
      at = node.parent;
    }
    return chosen;
  }

 private:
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
    errors_.resize(colours_.size() * 4);
    measured_.push_back(0);
    return found->second;
  }

  // The error of `colour` in `part` of the current cell, per pixel of the
  // cell, leaving out what is the same for all colours (the sum of the
  // squares of the picture's own values).
  double Error(int colour, int part) const {
    auto c = static_cast<std::size_t>(colour);
    if (measured_[c] != cell_) {
      measured_[c] = cell_;
      double pixels = 0;
      for (int p = 0; p < part_count_; ++p) pixels += source_->parts[static_cast<std::size_t>(p)].count;
      double scale = pixels > 0 ? 1.0 / pixels : 0.0;
      for (int p = 0; p < part_count_; ++p) {
        const PartSum& sums = source_->parts[static_cast<std::size_t>(p)];
        double error = 0;
        for (std::size_t k = 0; k < 3; ++k) {
          double value = rgb_[c][k];
          error += kEyeWeights[k] * (sums.count * value * value - 2 * value * sums.sum[k]);
        }
        errors_[c * 4 + static_cast<std::size_t>(p)] = error * scale;
      }
    }
    return errors_[c * 4 + static_cast<std::size_t>(part)];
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
      int distance = 0;
      for (std::size_t k = 0; k < 3; ++k) {
        int d = int{rgb[k]} - int{allowed_rgb_[i][k]};
        distance += kEyeWeights[k] * d * d;
      }
      if (distance < best_distance) {
        best_distance = distance;
        best = i;
      }
    }
    nearest_.emplace(packed, choice_.colours[best]);
    return choice_.colours[best];
  }

  // The colours worth trying in this cell: for each group of its parts, the
  // colour that shows that group best (the nearest to its mean). The best
  // two-colour cell takes one for a group and one for the rest.
  std::vector<int> Candidates() {
    std::vector<int> found;
    for (int group = 1; group < (1 << part_count_); ++group) {
      std::int64_t count = 0;
      std::array<std::int64_t, 3> sum{};
      for (int p = 0; p < part_count_; ++p) {
        if (!(group & (1 << p))) continue;
        const PartSum& part = source_->parts[static_cast<std::size_t>(p)];
        count += part.count;
        for (std::size_t k = 0; k < 3; ++k) sum[k] += part.sum[k];
      }
      if (count == 0) continue;
      std::array<std::uint8_t, 3> mean{};
      for (std::size_t k = 0; k < 3; ++k) mean[k] = static_cast<std::uint8_t>((sum[k] + count / 2) / count);
      int colour = Index(Nearest(mean));
      if (std::find(found.begin(), found.end(), colour) == found.end()) found.push_back(colour);
    }
    if (found.empty()) found.push_back(Index(Nearest({0, 0, 0})));
    return found;
  }

  void Try(const Node& node, int from, int foreground, int background, bool follows, std::vector<Node>& next) const {
    int mask = 0;
    double error = 0;
    for (int p = 0; p < part_count_; ++p) {
      double on = Error(foreground, p);
      double off = Error(background, p);
      if (on < off || (on == off && foreground == node.pen.foreground)) {
        mask |= 1 << p;
        error += on;
      } else {
        error += off;
      }
    }
    int full = (1 << part_count_) - 1;
    // A colour the symbol does not show stays as it is (the tries that
    // differ only in it come to the same node).
    bool shows_foreground = mask != 0;
    bool shows_background = mask != full;
    std::size_t bytes = 0;
    int parameters = 0;
    if (shows_foreground && foreground != node.pen.foreground) {
      bytes += foreground_size_[static_cast<std::size_t>(foreground)];
      ++parameters;
    }
    if (shows_background && background != node.pen.background) {
      bytes += background_size_[static_cast<std::size_t>(background)];
      ++parameters;
    }
    if (parameters > 0) bytes += 3 + static_cast<std::size_t>(parameters - 1);  // CSI, m and the ;
    char32_t symbol = SymbolOf(choice_.parts, mask);
    Pen pen = node.pen;
    bool repeats = choice_.repeat && follows && parameters == 0 && pen.last == symbol;
    if (!repeats || !pen.repeating) bytes += Utf8Size(symbol);  // a run's later cells cost next to nothing
    pen.repeating = repeats;
    pen.last = choice_.repeat ? symbol : 0;
    if (shows_foreground) pen.foreground = foreground;
    if (shows_background) pen.background = background;
    TerminalCell cell;
    cell.symbol = symbol;
    cell.foreground = colours_[static_cast<std::size_t>(shows_foreground ? foreground : background)];
    cell.background = colours_[static_cast<std::size_t>(shows_background ? background : foreground)];
    Offer(next, Node{pen, node.cost + error + choice_.byte_weight * static_cast<double>(bytes), from, cell});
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
  // Each colour's error in each part of the current cell, measured when
  // first asked for in it.
  const CellSource* source_ = nullptr;
  std::uint64_t cell_ = 0;
  mutable std::vector<double> errors_;
  mutable std::vector<std::uint64_t> measured_;
};

}  // namespace

double ByteWeight(ColourDepth depth) {
  return depth == ColourDepth::kTrueColour || depth == ColourDepth::k256 ? 150.0 : 1500.0;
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
