// How close a picture drawn in terminal symbols comes to the picture it
// shows: the screen that BYTES draws (read as a terminal of COLUMNS x ROWS
// cells would show it) against PICTURE.png scaled to the cells that were
// drawn.
//
//   terminal_fidelity BYTES PICTURE.png COLUMNS ROWS
//
// Prints "pixel cell columns rows": the mean difference in one channel (0-255)
// of each of 8 x 8 pixels a cell, and of each cell's mean colour; then the
// drawn area's size in cells. A screen cleared before the end (a program
// that leaves the terminal as it found it) counts as it was before the clear.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/capture_decoder.h"
#include "testkit/png_reader.h"

namespace {

constexpr int kGlyph = 8;  // pixels a cell across and down
using Rgb = std::array<int, 3>;

struct Cell {
  char32_t symbol = 0;  // 0: nothing drawn
  Rgb foreground{-1, -1, -1};
  Rgb background{-1, -1, -1};
};

Rgb Indexed(int index) {
  static constexpr int kStandard[16][3] = {
      {0, 0, 0},     {170, 0, 0},     {0, 170, 0},   {170, 85, 0},   {0, 0, 170},   {170, 0, 170},
      {0, 170, 170}, {170, 170, 170}, {85, 85, 85},  {255, 85, 85},  {85, 255, 85}, {255, 255, 85},
      {85, 85, 255}, {255, 85, 255},  {85, 255, 255}, {255, 255, 255}};
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  index &= 0xFF;
  if (index < 16) return {kStandard[index][0], kStandard[index][1], kStandard[index][2]};
  if (index >= 232) return {8 + 10 * (index - 232), 8 + 10 * (index - 232), 8 + 10 * (index - 232)};
  return {kLevels[(index - 16) / 36], kLevels[(index - 16) / 6 % 6], kLevels[(index - 16) % 6]};
}

std::vector<int> Numbers(std::string_view parameters) {
  std::vector<int> numbers;
  int value = 0;
  for (char c : parameters) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
    } else if (c == ';' || c == ':') {
      numbers.push_back(value);
      value = 0;
    }
  }
  numbers.push_back(value);
  return numbers;
}

void SetColours(const std::vector<int>& n, Rgb* foreground, Rgb* background) {
  for (std::size_t i = 0; i < n.size(); ++i) {
    int p = n[i];
    if (p == 0) {
      *foreground = *background = Rgb{-1, -1, -1};
    } else if ((p == 38 || p == 48) && i + 4 < n.size() && n[i + 1] == 2) {
      (p == 38 ? *foreground : *background) = Rgb{n[i + 2], n[i + 3], n[i + 4]};
      i += 4;
    } else if ((p == 38 || p == 48) && i + 2 < n.size() && n[i + 1] == 5) {
      (p == 38 ? *foreground : *background) = Indexed(n[i + 2]);
      i += 2;
    } else if (p >= 30 && p <= 37) {
      *foreground = Indexed(p - 30);
    } else if (p >= 90 && p <= 97) {
      *foreground = Indexed(p - 90 + 8);
    } else if (p >= 40 && p <= 47) {
      *background = Indexed(p - 40);
    } else if (p >= 100 && p <= 107) {
      *background = Indexed(p - 100 + 8);
    } else if (p == 39) {
      *foreground = Rgb{-1, -1, -1};
    } else if (p == 49) {
      *background = Rgb{-1, -1, -1};
    }
  }
}

bool Drawn(const std::vector<Cell>& cells) {
  return std::any_of(cells.begin(), cells.end(), [](const Cell& cell) { return cell.symbol != 0; });
}

// The cells a terminal shows after `bytes`: cursor positions and moves,
// line ends, colours, REP and screen clears; other sequences are skipped.
std::vector<Cell> Screen(std::string_view bytes, int columns, int rows) {
  std::vector<Cell> cells(static_cast<std::size_t>(columns) * rows);
  std::vector<Cell> shown = cells;
  Rgb foreground{-1, -1, -1};
  Rgb background{-1, -1, -1};
  int x = 0;
  int y = 0;
  char32_t last = 0;
  auto put = [&](char32_t symbol) {
    if (x >= 0 && x < columns && y >= 0 && y < rows) {
      cells[static_cast<std::size_t>(y) * columns + x] = Cell{symbol, foreground, background};
    }
    ++x;
    last = symbol;
  };
  std::size_t at = 0;
  while (at < bytes.size()) {
    auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == 0x1B) {
      if (at + 1 < bytes.size() && bytes[at + 1] == '[') {
        std::size_t end = at + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        if (end >= bytes.size()) break;
        std::string_view parameters = bytes.substr(at + 2, end - at - 2);
        bool private_mode = !parameters.empty() && (parameters[0] == '?' || parameters[0] == '>');
        std::vector<int> n = Numbers(parameters);
        int first = n[0] > 0 ? n[0] : 1;
        if (!private_mode) {
          switch (bytes[end]) {
            case 'H': y = first - 1; x = (n.size() > 1 && n[1] > 0 ? n[1] : 1) - 1; break;
            case 'C': x += first; break;
            case 'm': SetColours(n, &foreground, &background); break;
            case 'b': for (int i = 0; i < first; ++i) put(last); break;
            case 'J':
              if (n[0] == 2) {
                if (Drawn(cells)) shown = cells;
                cells.assign(cells.size(), Cell{});
              }
              break;
            default: break;
          }
        }
        at = end + 1;
      } else if (at + 1 < bytes.size() && (bytes[at + 1] == ']' || bytes[at + 1] == 'P' || bytes[at + 1] == '_')) {
        // A string up to BEL or ST.
        std::size_t end = bytes.find_first_of("\a\x1b", at + 2);
        at = end == std::string_view::npos ? bytes.size() : end + (bytes[end] == '\a' ? 1 : 2);
      } else {
        at += 2;
      }
      continue;
    }
    if (byte == '\n') {
      ++y;
      x = 0;
      ++at;
      continue;
    }
    if (byte == '\r') {
      x = 0;
      ++at;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      ++at;
      continue;
    }
    char32_t c = byte;
    int more = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    if (more > 0) c = byte & (0x3F >> more);
    for (int i = 0; i < more && at + 1 < bytes.size(); ++i) c = (c << 6) | (bytes[++at] & 0x3F);
    ++at;
    put(c);
  }
  return Drawn(cells) ? cells : shown;
}

// Which of a cell's 8 x 8 pixels show the foreground: drawn here from what
// the symbols are (block elements, shades, box drawing lines), since the
// terminal-picture library does not hand out its own shapes. False for a
// symbol of another kind.
using Mask = std::array<bool, kGlyph * kGlyph>;

void Fill(Mask* mask, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) (*mask)[static_cast<std::size_t>(y * kGlyph + x)] = true;
  }
}

bool BlockMask(char32_t symbol, Mask* mask) {
  mask->fill(false);
  if (symbol == U' ') return true;
  if (symbol == U'\u2580') return Fill(mask, 0, 0, 8, 4), true;
  if (symbol >= U'\u2581' && symbol <= U'\u2588') {
    return Fill(mask, 0, 8 - static_cast<int>(symbol - 0x2580), 8, 8), true;
  }
  if (symbol >= U'\u2589' && symbol <= U'\u258F') {
    return Fill(mask, 0, 0, 8 - static_cast<int>(symbol - 0x2588), 8), true;
  }
  if (symbol == U'\u2590') return Fill(mask, 4, 0, 8, 8), true;
  if (symbol >= U'\u2591' && symbol <= U'\u2593') {  // shades of a quarter, a half, three quarters
    int level = static_cast<int>(symbol - 0x2590);
    for (int y = 0; y < kGlyph; ++y) {
      for (int x = 0; x < kGlyph; ++x) {
        int phase = (x % 2) + 2 * (y % 2);  // 0 1 / 2 3
        bool on = level == 1 ? phase == 0 : level == 2 ? phase == 0 || phase == 3 : phase != 3;
        (*mask)[static_cast<std::size_t>(y * kGlyph + x)] = on;
      }
    }
    return true;
  }
  if (symbol == U'\u2594') return Fill(mask, 0, 0, 8, 1), true;
  if (symbol == U'\u2595') return Fill(mask, 7, 0, 8, 8), true;
  if (symbol >= U'\u2596' && symbol <= U'\u259F') {
    // Quarters: upper left 1, upper right 2, lower left 4, lower right 8.
    static constexpr int kQuarters[10] = {4, 8, 1, 13, 9, 7, 11, 2, 6, 14};
    int quarters = kQuarters[symbol - 0x2596];
    if (quarters & 1) Fill(mask, 0, 0, 4, 4);
    if (quarters & 2) Fill(mask, 4, 0, 8, 4);
    if (quarters & 4) Fill(mask, 0, 4, 4, 8);
    if (quarters & 8) Fill(mask, 4, 4, 8, 8);
    return true;
  }
  return false;
}

// Box drawing: arms from the centre to the left, right, top and bottom
// edges, one pixel wide (two for heavy lines, two lines for double ones).
bool BoxMask(char32_t symbol, Mask* mask) {
  mask->fill(false);
  enum : int { kLeft = 1, kRight = 2, kUp = 4, kDown = 8, kHeavy = 16, kDouble = 32 };
  int arms = 0;
  if (symbol >= 0x2500 && symbol <= 0x250B) {
    static constexpr int kLines[12] = {3, 3 | kHeavy, 12, 12 | kHeavy, 3, 3 | kHeavy, 12, 12 | kHeavy,
                                       3, 3 | kHeavy, 12, 12 | kHeavy};
    arms = kLines[symbol - 0x2500];
  } else if (symbol >= 0x250C && symbol <= 0x251B) {
    static constexpr int kCorners[4] = {kDown | kRight, kDown | kLeft, kUp | kRight, kUp | kLeft};
    arms = kCorners[(symbol - 0x250C) / 4] | ((symbol - 0x250C) % 4 == 3 ? kHeavy : 0);
  } else if (symbol >= 0x251C && symbol <= 0x253B) {
    static constexpr int kTees[4] = {kUp | kDown | kRight, kUp | kDown | kLeft, kLeft | kRight | kDown,
                                     kLeft | kRight | kUp};
    arms = kTees[(symbol - 0x251C) / 8] | ((symbol - 0x251C) % 8 == 7 ? kHeavy : 0);
  } else if (symbol >= 0x253C && symbol <= 0x254B) {
    arms = 15 | (symbol == 0x254B ? kHeavy : 0);
  } else if (symbol >= 0x254C && symbol <= 0x254F) {
    static constexpr int kDashes[4] = {3, 3 | kHeavy, 12, 12 | kHeavy};
    arms = kDashes[symbol - 0x254C];
  } else if (symbol == 0x2550 || symbol == 0x2551) {
    arms = (symbol == 0x2550 ? 3 : 12) | kDouble;
  } else if (symbol >= 0x2552 && symbol <= 0x256C) {
    static constexpr int kShapes[9] = {kDown | kRight, kDown | kLeft, kUp | kRight, kUp | kLeft, kUp | kDown | kRight,
                                       kUp | kDown | kLeft, kLeft | kRight | kDown, kLeft | kRight | kUp, 15};
    arms = kShapes[(symbol - 0x2552) / 3] | kDouble;
  } else if (symbol >= 0x256D && symbol <= 0x2570) {
    static constexpr int kArcs[4] = {kDown | kRight, kDown | kLeft, kUp | kLeft, kUp | kRight};
    arms = kArcs[symbol - 0x256D];
  } else if (symbol >= 0x2571 && symbol <= 0x2573) {
    for (int i = 0; i < kGlyph; ++i) {
      if (symbol != 0x2572) (*mask)[static_cast<std::size_t>(i * kGlyph + kGlyph - 1 - i)] = true;
      if (symbol != 0x2571) (*mask)[static_cast<std::size_t>(i * kGlyph + i)] = true;
    }
    return true;
  } else if (symbol >= 0x2574 && symbol <= 0x257F) {
    static constexpr int kHalves[12] = {kLeft, kUp, kRight, kDown, kLeft | kHeavy, kUp | kHeavy, kRight | kHeavy,
                                        kDown | kHeavy, 3, 12, 3, 12};
    arms = kHalves[symbol - 0x2574];
  } else {
    return false;
  }
  auto lines = [&](int from, int to, bool across) {
    // Rows (across) or columns 3 and 4 for heavy, 2 and 5 for double, 3 for light.
    int marks[2] = {3, -1};
    if (arms & kHeavy) marks[1] = 4;
    if (arms & kDouble) marks[0] = 2, marks[1] = 5;
    for (int mark : marks) {
      if (mark < 0) continue;
      if (across) {
        Fill(mask, from, mark, to, mark + 1);
      } else {
        Fill(mask, mark, from, mark + 1, to);
      }
    }
  };
  if (arms & kLeft) lines(0, 4, true);
  if (arms & kRight) lines(3, 8, true);
  if (arms & kUp) lines(0, 4, false);
  if (arms & kDown) lines(3, 8, false);
  return true;
}

bool SymbolMask(char32_t symbol, Mask* mask) { return BlockMask(symbol, mask) || BoxMask(symbol, mask); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: terminal_fidelity BYTES PICTURE.png COLUMNS ROWS\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<testkit::PngImage> png = testkit::ReadPngFile(argv[2]);
  int columns = std::atoi(argv[3]);
  int rows = std::atoi(argv[4]);
  if (!in || !png || columns <= 0 || rows <= 0) {
    std::fprintf(stderr, "terminal_fidelity: cannot read %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  std::vector<Cell> cells = Screen(bytes, columns, rows);
  int left = columns, top = rows, right = -1, bottom = -1;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      if (cells[static_cast<std::size_t>(y) * columns + x].symbol == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) {
    std::fprintf(stderr, "terminal_fidelity: nothing drawn\n");
    return 1;
  }
  int width = right - left + 1;
  int height = bottom - top + 1;
  pc::MonitorPicture picture;
  picture.width = png->width;
  picture.height = png->height;
  picture.rgb = png->rgb;
  picture.graphics = true;
  pc::MonitorPicture scaled = testkit::ScaleDown(picture, width * kGlyph, height * kGlyph);
  int unknown = 0;
  double pixel_error = 0;
  double cell_error = 0;
  for (int cy = 0; cy < height; ++cy) {
    for (int cx = 0; cx < width; ++cx) {
      const Cell& cell = cells[static_cast<std::size_t>(cy + top) * columns + cx + left];
      Mask mask{};
      bool known = cell.symbol != 0 && SymbolMask(cell.symbol, &mask);
      if (cell.symbol != 0 && !known) ++unknown;
      double shown_sum[3] = {0, 0, 0};
      double want_sum[3] = {0, 0, 0};
      for (int py = 0; py < kGlyph; ++py) {
        for (int px = 0; px < kGlyph; ++px) {
          const std::uint8_t* want =
              &scaled.rgb[((static_cast<std::size_t>(cy) * kGlyph + py) * scaled.width + cx * kGlyph + px) * 3];
          const Rgb& colour = mask[static_cast<std::size_t>(py * kGlyph + px)] ? cell.foreground : cell.background;
          for (int c = 0; c < 3; ++c) {
            // Nothing drawn, an unknown shape or the terminal's own colour: as far off as can be.
            int shown = known && colour[c] >= 0 ? colour[c] : (want[c] < 128 ? 255 : 0);
            pixel_error += std::abs(shown - want[c]);
            shown_sum[c] += shown;
            want_sum[c] += want[c];
          }
        }
      }
      for (int c = 0; c < 3; ++c) cell_error += std::abs(shown_sum[c] - want_sum[c]) / (kGlyph * kGlyph);
    }
  }
  if (unknown > 0) std::fprintf(stderr, "terminal_fidelity: %d cells of symbols of unknown shape\n", unknown);
  double channels = 3.0 * width * height;
  std::printf("%.2f %.2f %d %d\n", pixel_error / (channels * kGlyph * kGlyph), cell_error / channels, width, height);
  return 0;
}
