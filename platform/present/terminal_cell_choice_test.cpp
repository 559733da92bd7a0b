#include "platform/present/terminal_cell_choice.h"

#include <gtest/gtest.h>

namespace present {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// A cell whose parts (upper left, upper right, lower left, lower right; or
// upper, lower) are each one flat colour.
CellSource FlatParts(const std::vector<Rgb>& parts) {
  CellSource source;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    source.parts[p].count = 16;
    for (int c = 0; c < 3; ++c) source.parts[p].sum[static_cast<std::size_t>(c)] = 16 * parts[p][static_cast<std::size_t>(c)];
  }
  return source;
}

// The quarters a symbol shows in its foreground (upper left 1, upper right
// 2, lower left 4, lower right 8), written out apart from the code.
int ForegroundQuarters(char32_t symbol) {
  switch (symbol) {
    case U' ': return 0;
    case U'\u2588': return 15;
    case U'\u2580': return 3;
    case U'\u2584': return 12;
    case U'\u258C': return 5;
    case U'\u2590': return 10;
    case U'\u2596': return 4;
    case U'\u2597': return 8;
    case U'\u2598': return 1;
    case U'\u259D': return 2;
    case U'\u2599': return 13;
    case U'\u259B': return 7;
    case U'\u259C': return 11;
    case U'\u259F': return 14;
    case U'\u259A': return 9;
    case U'\u259E': return 6;
    default: return -1;
  }
}

// The colour a cell shows in each quarter.
std::array<TerminalColour, 4> Shown(const TerminalCell& cell) {
  int quarters = ForegroundQuarters(cell.symbol);
  std::array<TerminalColour, 4> shown{};
  for (int q = 0; q < 4; ++q) shown[static_cast<std::size_t>(q)] = quarters & (1 << q) ? cell.foreground : cell.background;
  return shown;
}

// Every way of sharing two colours out over the quarters is shown exactly,
// at each depth and its own weight, as one symbol and two colours.
TEST(ChooseCells, EveryShareOfTwoColoursIsShownExactly) {
  const Rgb red = {170, 0, 0};
  const Rgb blue = {0, 0, 170};
  const ColourDepth depths[] = {ColourDepth::kTrueColour, ColourDepth::k256, ColourDepth::k16, ColourDepth::k8};
  for (ColourDepth depth : depths) {
    CellChoice choice;
    choice.depth = depth;
    choice.byte_weight = ByteWeight(depth);
    choice.colours = DepthColours(depth, {170, 0, 0, 0, 0, 170});
    TerminalColour red_there = NearestTerminalColour(red, depth);
    TerminalColour blue_there = NearestTerminalColour(blue, depth);
    for (int mask = 0; mask < 16; ++mask) {
      SCOPED_TRACE(std::to_string(static_cast<int>(depth)) + " mask " + std::to_string(mask));
      std::vector<Rgb> parts;
      for (int q = 0; q < 4; ++q) parts.push_back(mask & (1 << q) ? red : blue);
      CellSource source = FlatParts(parts);
      std::vector<TerminalCell> cells = ChooseCells({&source}, {false}, choice);
      ASSERT_EQ(cells.size(), 1u);
      ASSERT_GE(ForegroundQuarters(cells[0].symbol), 0);
      std::array<TerminalColour, 4> shown = Shown(cells[0]);
      for (int q = 0; q < 4; ++q) EXPECT_EQ(shown[static_cast<std::size_t>(q)], mask & (1 << q) ? red_there : blue_there) << q;
    }
  }
  // Halves: the upper and the lower half.
  CellChoice halves;
  halves.parts = CellParts::kHalves;
  halves.depth = ColourDepth::k16;
  halves.byte_weight = ByteWeight(ColourDepth::k16);
  halves.colours = DepthColours(ColourDepth::k16, {170, 0, 0, 0, 0, 170});
  const std::pair<std::vector<Rgb>, std::vector<char32_t>> half_cases[] = {
      {{red, blue}, {U'\u2580', U'\u2584'}}, {{blue, red}, {U'\u2584', U'\u2580'}},
      {{red, red}, {U'\u2588', U' '}},      {{blue, blue}, {U'\u2588', U' '}},
  };
  for (const auto& [parts, symbols] : half_cases) {
    CellSource source = FlatParts(parts);
    TerminalCell cell = ChooseCells({&source}, {false}, halves)[0];
    EXPECT_TRUE(cell.symbol == symbols[0] || cell.symbol == symbols[1]) << static_cast<unsigned>(cell.symbol);
    TerminalColour upper = cell.symbol == U'\u2580' || cell.symbol == U'\u2588' ? cell.foreground : cell.background;
    TerminalColour lower = cell.symbol == U'\u2584' || cell.symbol == U'\u2588' ? cell.foreground : cell.background;
    EXPECT_EQ(upper, NearestTerminalColour(parts[0], ColourDepth::k16));
    EXPECT_EQ(lower, NearestTerminalColour(parts[1], ColourDepth::k16));
  }
}

// The eighths a symbol of eighths shows in its foreground: rows (top 0) or
// columns (left 0) from `first` to before `last`.
struct Eighths {
  char32_t symbol;
  bool rows;
  int first, last;
};
constexpr Eighths kEighths[] = {
    {U'\u2581', true, 7, 8}, {U'\u2582', true, 6, 8}, {U'\u2583', true, 5, 8}, {U'\u2585', true, 3, 8},
    {U'\u2586', true, 2, 8}, {U'\u2587', true, 1, 8}, {U'\u2594', true, 0, 1}, {U'\u258F', false, 0, 1},
    {U'\u258E', false, 0, 2}, {U'\u258D', false, 0, 3}, {U'\u258B', false, 0, 5}, {U'\u258A', false, 0, 6},
    {U'\u2589', false, 0, 7}, {U'\u2595', false, 7, 8},
};

// A cell cut into two colours at an eighth of its height or width is shown
// exactly, by the symbol of those eighths or the one of the rest.
TEST(ChooseCells, ACutAtAnEighthIsShownExactly) {
  const Rgb green = {0, 170, 0};
  const Rgb white = {255, 255, 255};
  CellChoice choice;
  choice.depth = ColourDepth::k16;
  choice.byte_weight = ByteWeight(choice.depth);
  choice.colours = DepthColours(choice.depth, {0, 170, 0, 255, 255, 255});
  for (bool rows : {true, false}) {
    for (int cut = 1; cut < 8; ++cut) {
      if (cut == 4) continue;  // a half, shown by the quarters' symbols
      SCOPED_TRACE(std::string(rows ? "rows" : "columns") + " from " + std::to_string(cut));
      // Eighths from `cut` on are green, the others white.
      CellSource source;
      auto paint = [&](PartSum& part, const Rgb& rgb, int samples) {
        part.count += samples;
        for (std::size_t c = 0; c < 3; ++c) part.sum[c] += samples * rgb[c];
      };
      for (int e = 0; e < 8; ++e) {
        const Rgb& colour = e >= cut ? green : white;
        paint((rows ? source.rows : source.columns)[static_cast<std::size_t>(e)], colour, 8);
        for (int o = 0; o < 8; ++o) {
          paint((rows ? source.columns : source.rows)[static_cast<std::size_t>(o)], colour, 1);
          int quarter = rows ? (e >= 4 ? 2 : 0) + (o >= 4 ? 1 : 0) : (o >= 4 ? 2 : 0) + (e >= 4 ? 1 : 0);
          paint(source.parts[static_cast<std::size_t>(quarter)], colour, 1);
        }
      }
      TerminalCell cell = ChooseCells({&source}, {false}, choice)[0];
      const Eighths* shape = nullptr;
      for (const Eighths& e : kEighths) {
        if (e.symbol == cell.symbol) shape = &e;
      }
      ASSERT_NE(shape, nullptr) << static_cast<unsigned>(cell.symbol);
      ASSERT_EQ(shape->rows, rows);
      for (int e = 0; e < 8; ++e) {
        TerminalColour shown = e >= shape->first && e < shape->last ? cell.foreground : cell.background;
        EXPECT_EQ(shown, NearestTerminalColour(e >= cut ? green : white, choice.depth)) << e;
      }
    }
  }
}

// A colour already in force is kept where the picture's colour is close to
// it (an escape would cost more than the error it saves), and not where it
// is far; with no weight on bytes every cell gets its own best colour.
TEST(ChooseCells, TheColourInForceIsKeptWhereItIsCloseEnough) {
  const Rgb grey = {100, 100, 100};
  struct Case {
    Rgb next;
    double weight;
    bool keeps;
  };
  const Case cases[] = {
      {{104, 104, 104}, ByteWeight(ColourDepth::kTrueColour), true},
      {{104, 104, 104}, 0.0, false},
      {{200, 50, 50}, ByteWeight(ColourDepth::kTrueColour), false},
      {{106, 100, 100}, ByteWeight(ColourDepth::kTrueColour), true},
      {{100, 115, 100}, ByteWeight(ColourDepth::kTrueColour), false},
      {{100, 150, 100}, ByteWeight(ColourDepth::kTrueColour), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.next[0]) + "," + std::to_string(c.next[1]) + " weight " + std::to_string(c.weight));
    CellChoice choice;
    choice.depth = ColourDepth::kTrueColour;
    choice.byte_weight = c.weight;
    choice.colours = DepthColours(choice.depth, {grey[0], grey[1], grey[2], c.next[0], c.next[1], c.next[2]});
    CellSource first = FlatParts({grey, grey, grey, grey});
    CellSource second = FlatParts({c.next, c.next, c.next, c.next});
    std::vector<TerminalCell> cells = ChooseCells({&first, &first, &second, &second}, {false, true, true, true}, choice);
    ASSERT_EQ(cells.size(), 4u);
    TerminalColour grey_colour = NearestTerminalColour(grey, choice.depth);
    TerminalColour next_colour = NearestTerminalColour(c.next, choice.depth);
    for (std::size_t i = 0; i < 4; ++i) {
      TerminalColour want = i < 2 || c.keeps ? grey_colour : next_colour;
      for (TerminalColour shown : Shown(cells[i])) EXPECT_EQ(shown, want) << i;
    }
  }
}

}  // namespace
}  // namespace present
