/*
 * Rebuilds pixels from the bytes of a terminal screen and measures how far they are from a
 * picture. Both decoders loop over ReadScreenStep, which classifies the bytes at one offset, pass
 * CSI numbers to MovePen, and paint cells from the ScreenPen, so position and colours carry over
 * from step to step. DecodeHalfBlocks matches its few symbols by their UTF-8 bytes, while
 * DecodeSymbols first turns a code point into an 8 x 8 mask. The mask in CapturedPixels tells
 * ComparePicture which pixels have a known colour before it sets them against the output of
 * ScaleDown. SgrColours works alone and follows no cursor.
 */
#include "testkit/capture_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace testkit {

namespace {

// Splits CSI parameters at ';' or ':' and skips other characters, so a leading '?' is lost and
// callers that care must look for it first. An omitted number becomes 0: ";5" gives 0 and 5, and
// "5;" gives 5 and 0. Empty input gives an empty list, which the decoders turn into a single 0
// before they call MovePen.
std::vector<int> Numbers(std::string_view parameters) {
  std::vector<int> numbers;
  int value = 0;
  bool any = false;
  for (char c : parameters) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      any = true;
    } else if (c == ';' || c == ':') {
      numbers.push_back(value);
      value = 0;
      any = false;
    }
  }
  if (any || !parameters.empty()) numbers.push_back(value);
  return numbers;
}

// A colour of the xterm 256-colour palette, the first 16 as the VGA shows
// them (written out here apart from the code under test).
void SetIndexed(int* colour, int index) {
  static constexpr int kStandard[16][3] = {
      {0, 0, 0},      {170, 0, 0},    {0, 170, 0},    {170, 85, 0},   {0, 0, 170},    {170, 0, 170},
      {0, 170, 170},  {170, 170, 170}, {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
      {85, 85, 255},  {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  // Keeps the table lookups in range for any number a sequence may carry: 256 wraps to 0.
  index &= 0xFF;
  if (index < 16) {
    for (int c = 0; c < 3; ++c) colour[c] = kStandard[index][c];
  } else if (index >= 232) {
    // The grey ramp, from 8 at index 232 to 238 at index 255.
    colour[0] = colour[1] = colour[2] = 8 + 10 * (index - 232);
  } else {
    // The 6 x 6 x 6 cube, with red as the slowest digit in base 6: index 196 is 180 into the cube,
    // so the digits are 5, 0, 0 and the colour is 255, 0, 0.
    colour[0] = kLevels[(index - 16) / 36];
    colour[1] = kLevels[(index - 16) / 6 % 6];
    colour[2] = kLevels[(index - 16) % 6];
  }
}

// Applies the SGR parameters `n` to the foreground and background (-1:
// the terminal's own).
void SetColours(const std::vector<int>& n, int* fg, int* bg) {
  for (std::size_t i = 0; i < n.size(); ++i) {
    // Later parameters act on the result of earlier ones, so "0;31" resets first and then leaves a
    // red foreground. All three channels get -1 together because the decoders test only the first
    // one.
    if (n[i] == 0) {
      fg[0] = fg[1] = fg[2] = -1;
      bg[0] = bg[1] = bg[2] = -1;
    } else if ((n[i] == 38 || n[i] == 48) && i + 4 < n.size() && n[i + 1] == 2) {
      int* target = n[i] == 38 ? fg : bg;
      for (int c = 0; c < 3; ++c) target[c] = n[i + 2 + c];
      // Steps over the mode and the channels, since a channel value such as 31 would otherwise be
      // read as a colour code of its own. The size check in the condition keeps a sequence cut
      // short from being read past its end.
      i += 4;
    } else if ((n[i] == 38 || n[i] == 48) && i + 2 < n.size() && n[i + 1] == 5) {
      SetIndexed(n[i] == 38 ? fg : bg, n[i + 2]);
      i += 2;
    } else if ((n[i] >= 30 && n[i] <= 37) || (n[i] >= 90 && n[i] <= 97)) {
      // Bright codes map to the upper half of the 16 colours: 91 gives index 9, while 31 gives
      // index 1.
      SetIndexed(fg, n[i] >= 90 ? n[i] - 90 + 8 : n[i] - 30);
    } else if ((n[i] >= 40 && n[i] <= 47) || (n[i] >= 100 && n[i] <= 107)) {
      SetIndexed(bg, n[i] >= 100 ? n[i] - 100 + 8 : n[i] - 40);
    } else if (n[i] == 39) {
      fg[0] = fg[1] = fg[2] = -1;
    } else if (n[i] == 49) {
      bg[0] = bg[1] = bg[2] = -1;
    }
  }
}

constexpr int kGlyph = 8;  // pixels a symbol's cell across and down

// Which of a cell's 8 x 8 pixels show the foreground: block elements,
// shades and box drawing lines (one pixel wide, two for heavy lines, two
// lines for double ones). False for a symbol of another kind.
using Mask = std::array<bool, kGlyph * kGlyph>;

// Sets the pixels from (x0, y0) up to but not including (x1, y1). It only adds pixels, so several
// calls build up one shape, and it checks no bounds: coordinates must stay within 0 to 8.
void Fill(Mask* mask, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) (*mask)[static_cast<std::size_t>(y * kGlyph + x)] = true;
  }
}

// Clears the mask before anything else, so a false result leaves it empty. The returns use the
// comma operator to draw and report success in one statement.
bool BlockMask(char32_t symbol, Mask* mask) {
  mask->fill(false);
  if (symbol == U' ') return true;
  if (symbol == U'\u2580') return Fill(mask, 0, 0, 8, 4), true;
  if (symbol >= U'\u2581' && symbol <= U'\u2588') {
    // Lower eighths grow upwards from the bottom edge: U+2583 is 3 eighths, so rows 5 to 7 are
    // set, and U+2588 starts at row 0 and fills the cell.
    return Fill(mask, 0, 8 - static_cast<int>(symbol - 0x2580), 8, 8), true;
  }
  if (symbol >= U'\u2589' && symbol <= U'\u258F') {
    // Left eighths shrink as the code point rises: U+2589 sets 7 columns, U+258C sets 4 and U+258F
    // sets 1.
    return Fill(mask, 0, 0, 8 - static_cast<int>(symbol - 0x2588), 8), true;
  }
  if (symbol == U'\u2590') return Fill(mask, 4, 0, 8, 8), true;
  if (symbol >= U'\u2591' && symbol <= U'\u2593') {  // shades of a quarter, a half, three quarters
    int level = static_cast<int>(symbol - 0x2590);
    for (int y = 0; y < kGlyph; ++y) {
      for (int x = 0; x < kGlyph; ++x) {
        // Numbers the pixels of each 2 x 2 tile, so that a shade sets the same one, two or three
        // of them throughout the cell. The half shade takes 0 and 3, which makes a checkerboard.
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
    // The table gives a bit set for each code point in order: U+259A is entry 4, with the value 9,
    // so the upper left and lower right quarters are filled.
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
    // Dashed lines share the entries of solid ones, so the gaps of U+2504 to U+250B are not drawn.
    static constexpr int kLines[12] = {3, 3 | kHeavy, 12, 12 | kHeavy, 3, 3 | kHeavy, 12, 12 | kHeavy,
                                       3, 3 | kHeavy, 12, 12 | kHeavy};
    arms = kLines[symbol - 0x2500];
  } else if (symbol >= 0x250C && symbol <= 0x251B) {
    static constexpr int kCorners[4] = {kDown | kRight, kDown | kLeft, kUp | kRight, kUp | kLeft};
    // Each corner has four weight variants in a row, and only the last, heavy in both arms, is
    // drawn heavy. U+2513 is offset 7: corner 1 (down and left), variant 3, so heavy. The mixed
    // variants are drawn light.
    arms = kCorners[(symbol - 0x250C) / 4] | ((symbol - 0x250C) % 4 == 3 ? kHeavy : 0);
  } else if (symbol >= 0x251C && symbol <= 0x253B) {
    static constexpr int kTees[4] = {kUp | kDown | kRight, kUp | kDown | kLeft, kLeft | kRight | kDown,
                                     kLeft | kRight | kUp};
    // The same scheme with eight variants a tee: U+2523 is offset 7, so tee 0 in heavy lines,
    // while variants 0 to 6 are all drawn light.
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
    // Three variants a shape; those that mix single and double lines are drawn double in both
    // directions.
    arms = kShapes[(symbol - 0x2552) / 3] | kDouble;
  } else if (symbol >= 0x256D && symbol <= 0x2570) {
    static constexpr int kArcs[4] = {kDown | kRight, kDown | kLeft, kUp | kLeft, kUp | kRight};
    arms = kArcs[symbol - 0x256D];
  } else if (symbol >= 0x2571 && symbol <= 0x2573) {
    // Diagonals do not fit the arms scheme, so they are set pixel by pixel and return early. The
    // cross U+2573 passes both tests and gets both lines.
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
  // Draws one arm in the weight held in `arms`, from pixel `from` up to but not including `to`. A
  // mark of -1 means there is no second line.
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
  // The arms overlap at pixel 3, so opposite arms join without a gap and a light corner closes:
  // U+250C sets row 3 from column 3 to 7 and column 3 from row 3 to 7, meeting at (3, 3).
  if (arms & kLeft) lines(0, 4, true);
  if (arms & kRight) lines(3, 8, true);
  if (arms & kUp) lines(0, 4, false);
  if (arms & kDown) lines(3, 8, false);
  return true;
}

// The order is free, as the two cover different code points and each clears the mask itself. When
// neither knows the symbol the mask is left empty.
bool SymbolMask(char32_t symbol, Mask* mask) { return BlockMask(symbol, mask) || BoxMask(symbol, mask); }

// What starts at one place in a screen capture and how many bytes it takes.
struct ScreenStep {
  // kCutCsi is a CSI whose final byte is not in the capture, which both decoders treat as the end
  // of the input.
  enum Kind { kCsi, kCutCsi, kEscape, kNewline, kReturn, kControl, kText } kind = kText;
  std::size_t size = 1;
  // A view into the screen bytes, so it is valid only as long as they are.
  std::string_view parameters;  // kCsi: between "ESC [" and the final byte
  char final_byte = 0;          // kCsi
  char32_t symbol = 0;          // kText, decoded from UTF-8
};

// Needs `at` below the size of the screen. The returned size can reach beyond the end when an
// escape is cut off, for example 2 for a lone ESC as the last byte, so a caller that adds it must
// loop on "less than" the size.
ScreenStep ReadScreenStep(std::string_view screen, std::size_t at) {
  ScreenStep step;
  auto byte = static_cast<unsigned char>(screen[at]);
  if (byte == 0x1B && at + 1 < screen.size() && screen[at + 1] == '[') {
    std::size_t end = at + 2;
    while (end < screen.size() && !(screen[end] >= 0x40 && screen[end] <= 0x7E)) ++end;
    if (end >= screen.size()) {
      step.kind = ScreenStep::kCutCsi;
      step.size = screen.size() - at;
      return step;
    }
    step.kind = ScreenStep::kCsi;
    step.size = end + 1 - at;
    step.parameters = screen.substr(at + 2, end - at - 2);
    step.final_byte = screen[end];
    return step;
  }
  if (byte == 0x1B) {
    // Another escape: a string up to BEL or ST, or two bytes.
    step.kind = ScreenStep::kEscape;
    char kind = at + 1 < screen.size() ? screen[at + 1] : 0;
    if (kind == ']' || kind == 'P' || kind == '_') {
      // A BEL is one byte, while ST is ESC and one more, hence the 1 or 2 added to the position
      // found. Without a terminator the string takes the rest of the screen.
      std::size_t end = screen.find_first_of("\a\x1b", at + 2);
      step.size = (end == std::string_view::npos ? screen.size() : end + (screen[end] == '\a' ? 1 : 2)) - at;
    } else {
      step.size = 2;
    }
    return step;
  }
  if (byte == '\n' || byte == '\r') {
    step.kind = byte == '\n' ? ScreenStep::kNewline : ScreenStep::kReturn;
    return step;
  }
  if (byte < 0x20 || byte == 0x7F) {
    step.kind = ScreenStep::kControl;
    return step;
  }
  char32_t c = byte;
  // The lead byte tells how many continuation bytes follow, and the shifted mask keeps its payload
  // bits. E2 96 84 has two more: 2, then 0x96, then 0x2584, with size 3. A symbol cut off at the
  // end takes just the bytes there are.
  int more = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
  if (more > 0) c = byte & (0x3F >> more);
  std::size_t next = at;
  for (int i = 0; i < more && next + 1 < screen.size(); ++i) c = (c << 6) | (screen[++next] & 0x3F);
  step.symbol = c;
  step.size = next + 1 - at;
  return step;
}

// The cursor and colours a screen's bytes set, as both decoders follow them.
struct ScreenPen {
  int fg[3] = {-1, -1, -1};
  int bg[3] = {-1, -1, -1};
  int x = 0;
  int y = 0;
};

// Applies a cursor move or colour change (the numbers of a CSI ending in
// `final_byte`, at least one); false for a CSI of another kind.
bool MovePen(ScreenPen* pen, const std::vector<int>& n, char final_byte) {
  // An omitted or zero count means 1 for cursor moves. SGR gets the untouched numbers instead,
  // because there 0 is the reset.
  int first = n[0] > 0 ? n[0] : 1;
  switch (final_byte) {
    case 'H':
      pen->y = first - 1;
      // Positions count from 1 in the sequence and from 0 in the pen: "5;10H" gives y 4 and x 9,
      // and a bare "H" gives the top left cell. Nothing is clamped here, so the decoders check the
      // bounds when they paint.
      pen->x = (n.size() > 1 && n[1] > 0 ? n[1] : 1) - 1;
      return true;
    case 'C': pen->x += first; return true;
    case 'm': SetColours(n, pen->fg, pen->bg); return true;
    default: return false;
  }
}

}  // namespace

CapturedPixels DecodeHalfBlocks(std::string_view screen, int columns, int rows) {
  CapturedPixels pixels;
  pixels.width = columns;
  pixels.height = rows * 2;
  // The cast comes first so that the whole product is computed as size_t. 80 x 25 cells give 80 x
  // 50 pixels: 12000 bytes of colour and 4000 of mask.
  pixels.rgb.assign(static_cast<std::size_t>(pixels.width) * pixels.height * 3, 0);
  pixels.mask.assign(static_cast<std::size_t>(pixels.width) * pixels.height, 0);
  ScreenPen pen;
  // References, so that moves made by MovePen and the steps below act on the same position.
  int& x = pen.x;
  int& y = pen.y;
  auto put = [&](int px, int py, const int* colour) {
    // A colour of -1 has no known RGB value, so nothing is written for it and the pixel is not
    // marked as seen.
    if (px < 0 || px >= pixels.width || py < 0 || py >= pixels.height || colour[0] < 0) return;
    std::size_t i = static_cast<std::size_t>(py) * pixels.width + px;
    for (int c = 0; c < 3; ++c) pixels.rgb[i * 3 + c] = static_cast<std::uint8_t>(colour[c]);
    pixels.mask[i] = 1;
  };
  std::size_t at = 0;
  while (at < screen.size()) {
    ScreenStep step = ReadScreenStep(screen, at);
    if (step.kind == ScreenStep::kCutCsi) break;
    if (step.kind == ScreenStep::kCsi) {
      std::vector<int> n = Numbers(step.parameters);
      // A sequence without numbers acts as if it held a 0, so "ESC [ m" resets the colours, and
      // MovePen can read its first number.
      if (n.empty()) n.push_back(0);
      MovePen(&pen, n, step.final_byte);
      at += step.size;
      continue;
    }
    if (step.kind == ScreenStep::kNewline) {
      // tmux leaves out the spaces that end a row, also coloured ones, and
      // keeps the colour set for them: the rest of the row is spaces in it.
      if (pen.bg[0] >= 0) {
        for (int rest = x; rest < columns; ++rest) {
          put(rest, y * 2, pen.bg);
          put(rest, y * 2 + 1, pen.bg);
        }
      }
      ++y;
      x = 0;
      ++at;
      continue;
    }
    if (step.kind == ScreenStep::kReturn) {
      x = 0;
      ++at;
      continue;
    }
    // A space has no foreground, so both of its pixels take the background.
    if (screen[at] == ' ') {
      put(x, y * 2, pen.bg);
      put(x, y * 2 + 1, pen.bg);
      ++x;
      ++at;
      continue;
    }
    std::string_view rest = screen.substr(at);
    // The prefix is compared as UTF-8 bytes, three for each of these blocks, and substr shortens
    // itself near the end of the screen.
    if (rest.substr(0, 3) == "\u2584") {  // lower half block: top background, bottom foreground
      put(x, y * 2, pen.bg);
      put(x, y * 2 + 1, pen.fg);
      ++x;
      at += 3;
      continue;
    }
    if (rest.substr(0, 3) == "\u2580") {  // upper half block: top foreground, bottom background
      put(x, y * 2, pen.fg);
      put(x, y * 2 + 1, pen.bg);
      ++x;
      at += 3;
      continue;
    }
    if (rest.substr(0, 3) == "\u2588") {
      put(x, y * 2, pen.fg);
      put(x, y * 2 + 1, pen.fg);
      ++x;
      at += 3;
      continue;
    }
    // Anything else, other escapes and controls too, takes one cell and
    // shows no picture.
    ++x;
    // Continuation bytes (10xxxxxx) are skipped along with their lead byte, so a symbol of several
    // bytes still moves the cursor by a single cell.
    ++at;
    while (at < screen.size() && (static_cast<unsigned char>(screen[at]) & 0xC0) == 0x80) ++at;
  }
  return pixels;
}

CapturedPixels DecodeSymbols(std::string_view screen, int columns, int rows) {
  CapturedPixels pixels;
  pixels.cell_width = kGlyph;
  pixels.cell_height = kGlyph;
  pixels.width = columns * kGlyph;
  pixels.height = rows * kGlyph;
  pixels.rgb.assign(static_cast<std::size_t>(pixels.width) * pixels.height * 3, 0);
  pixels.mask.assign(static_cast<std::size_t>(pixels.width) * pixels.height, 0);
  ScreenPen pen;
  int& x = pen.x;
  int& y = pen.y;
  char32_t last = 0;
  auto put = [&](char32_t symbol) {
    Mask shape{};
    // A cell outside the screen or a symbol without a mask paints nothing, but the cursor still
    // advances below, which keeps the rest of the row in its place.
    if (x >= 0 && x < columns && y >= 0 && y < rows && SymbolMask(symbol, &shape)) {
      for (int py = 0; py < kGlyph; ++py) {
        for (int px = 0; px < kGlyph; ++px) {
          const int* colour = shape[static_cast<std::size_t>(py * kGlyph + px)] ? pen.fg : pen.bg;
          std::size_t i = static_cast<std::size_t>(y * kGlyph + py) * pixels.width + x * kGlyph + px;
          // Known or not is decided for each pixel: with a set foreground on the terminal's own
          // background, only the pixels of the shape are marked. The max stores 0 for -1, which
          // the cast would turn into 255.
          pixels.mask[i] = colour[0] >= 0;
          for (int c = 0; c < 3; ++c) pixels.rgb[i * 3 + c] = static_cast<std::uint8_t>(std::max(colour[c], 0));
        }
      }
    }
    ++x;
    last = symbol;
  };
  std::size_t at = 0;
  while (at < screen.size()) {
    ScreenStep step = ReadScreenStep(screen, at);
    if (step.kind == ScreenStep::kCutCsi) break;
    // Advances before the switch, where a break leaves just the switch; the test for a cut CSI
    // stands outside it so that its break ends the loop.
    at += step.size;
    switch (step.kind) {
      case ScreenStep::kCsi: {
        // Private sequences must be dropped here, since Numbers skips the mark: "ESC [ > 4;0 m"
        // would otherwise reset the colours.
        if (!step.parameters.empty() && (step.parameters[0] == '?' || step.parameters[0] == '>')) break;
        std::vector<int> n = Numbers(step.parameters);
        if (n.empty()) n.push_back(0);
        if (MovePen(&pen, n, step.final_byte)) break;
        if (step.final_byte == 'b') {
          // Repeats the last symbol in the colours set now, which may differ from those it was
          // first drawn in. "ESC [ 5 b" after a full block draws five more.
          for (int i = 0, times = n[0] > 0 ? n[0] : 1; i < times; ++i) put(last);
        } else if (step.final_byte == 'J' && n[0] == 2) {
          // Only the pixels and their marks are cleared; the cursor and colours stay as they are.
          std::fill(pixels.rgb.begin(), pixels.rgb.end(), 0);
          std::fill(pixels.mask.begin(), pixels.mask.end(), 0);
        }
        break;
      }
      case ScreenStep::kNewline:
        ++y;
        x = 0;
        break;
      case ScreenStep::kReturn: x = 0; break;
      case ScreenStep::kText: put(step.symbol); break;
      default: break;  // other escapes and controls show nothing
    }
  }
  return pixels;
}

std::vector<std::string> SgrColours(std::string_view bytes) {
  std::vector<std::string> found;
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    // Skips any CSI that is not purely digits and semicolons up to an 'm', and also the bare "ESC
    // [ m", which is a reset.
    if (end == std::string_view::npos || bytes[end] != 'm' || end == at + 2) continue;
    std::vector<std::string> numbers;
    std::string_view parameters = bytes.substr(at + 2, end - at - 2);
    for (std::size_t from = 0; from <= parameters.size();) {
      // The last number has no semicolon after it, so npos is cut down to the size; `from` then
      // becomes size + 1 and the loop ends.
      std::size_t semicolon = std::min(parameters.find(';', from), parameters.size());
      numbers.emplace_back(parameters.substr(from, semicolon - from));
      from = semicolon + 1;
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      std::string colour = numbers[i];
      if ((colour == "38" || colour == "48") && i + 1 < numbers.size()) {
        // Extended colours are joined into one entry: 4 more numbers after 38 or 48 in RGB form,
        // else 2. "0;38;5;21" gives the single entry "38;5;21". Because `i` moves along, the
        // numbers joined are not listed again.
        std::size_t more = numbers[i + 1] == "2" ? 4 : 2;
        for (std::size_t k = 0; k < more && i + 1 < numbers.size(); ++k) colour += ";" + numbers[++i];
      }
      if (colour != "0") found.push_back(colour);
    }
  }
  return found;
}

// Needs a picture of at least one pixel unless the target is empty, as each target pixel reads at
// least one source pixel.
pc::MonitorPicture ScaleDown(const pc::MonitorPicture& picture, int width, int height) {
  pc::MonitorPicture scaled;
  scaled.width = width;
  scaled.height = height;
  scaled.graphics = true;
  scaled.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    int y0 = y * picture.height / height;
    // When enlarging, the span could be empty, so it is widened to one row, which also keeps
    // `count` above zero. From 2 rows to 4, row 0 would cover 0 to 0 and becomes 0 to 1. From 400
    // to 50, row 1 averages rows 8 to 15.
    int y1 = std::max(y0 + 1, (y + 1) * picture.height / height);
    for (int x = 0; x < width; ++x) {
      int x0 = x * picture.width / width;
      int x1 = std::max(x0 + 1, (x + 1) * picture.width / width);
      long sum[3] = {0, 0, 0};
      for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) {
          for (int c = 0; c < 3; ++c) sum[c] += picture.rgb[(static_cast<std::size_t>(sy) * picture.width + sx) * 3 + c];
        }
      }
      long count = static_cast<long>(x1 - x0) * (y1 - y0);
      for (int c = 0; c < 3; ++c) {
        scaled.rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] = static_cast<std::uint8_t>(sum[c] / count);
      }
    }
  }
  return scaled;
}

PictureMatch ComparePicture(const CapturedPixels& captured, const present::CellFit& fit, const pc::MonitorPicture& picture,
                            int tolerance) {
  PictureMatch match;
  const int cw = captured.cell_width;
  const int ch = captured.cell_height;
  // Scales to the capture's own resolution, so the same comparison serves cells of 1 x 2 and of 8
  // x 8 pixels.
  const pc::MonitorPicture expected = ScaleDown(picture, fit.columns * cw, fit.rows * ch);
  long total_error = 0;
  for (int py = 0; py < expected.height; ++py) {
    for (int px = 0; px < expected.width; ++px) {
      // `fit` counts in cells, so its offset is turned into pixels: left 2 with cells 8 wide puts
      // px 3 at column 19. The offsets must not be negative, as only the upper bounds are tested.
      int cx = fit.left * cw + px;
      int cy = fit.top * ch + py;
      ++match.compared;
      // The bounds come first because known() indexes the mask without a check of its own.
      if (cx >= captured.width || cy >= captured.height || !captured.known(cx, cy)) {
        total_error += 3 * 255;
        continue;
      }
      bool close = true;
      for (int c = 0; c < 3; ++c) {
        int want = expected.rgb[(static_cast<std::size_t>(py) * expected.width + px) * 3 + c];
        int got = captured.rgb[(static_cast<std::size_t>(cy) * captured.width + cx) * 3 + c];
        int error = std::abs(want - got);
        total_error += error;
        // One channel beyond the tolerance is enough to rule the pixel out, while an error equal
        // to the tolerance still passes.
        if (error > tolerance) close = false;
      }
      if (close) ++match.close;
    }
  }
  // Averages over channels, not pixels: 4 pixels with one missing and the rest exact give 765 / 12
  // = 63.75. An empty area counts as the worst result, 255, rather than a perfect match.
  match.mean_error = match.compared == 0 ? 255.0 : double(total_error) / (3.0 * match.compared);
  return match;
}

}  // namespace testkit
