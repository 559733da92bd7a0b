/*
 * Decides how many colours a terminal is given and turns RGB colours into its palette numbers and
 * SGR parameters. Evidence from the environment, the terminal's answer and terminfo is reduced to
 * one depth by ChooseColourDepth. That same depth must then accompany every TerminalColour, since
 * the number 9 is a palette index at one depth and a packed, nearly black blue at another.
 * Matching and decoding share one palette table, so they agree on what an index looks like.
 * Nothing is kept between calls, but TerminfoColours borrows the terminfo library's global
 * cur_term and puts it back.
 */
#include "platform/present/terminal_colours.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <limits>

#include "platform/present/output_choice.h"

namespace present {

namespace {

// The 16 standard colours as the VGA and the Linux console show them, in
// SGR order (black, red, green, yellow, blue, magenta, cyan, white, then
// the bright ones).
constexpr std::array<std::array<std::uint8_t, 3>, 16> kStandardColours = {{
    {0, 0, 0}, {170, 0, 0}, {0, 170, 0}, {170, 85, 0}, {0, 0, 170}, {170, 0, 170}, {0, 170, 170}, {170, 170, 170},
    {85, 85, 85}, {255, 85, 85}, {85, 255, 85}, {255, 255, 85}, {85, 85, 255}, {255, 85, 255}, {85, 255, 255},
    {255, 255, 255},
}};

// The steps are uneven (95 first, then 40 each), so the levels are looked up, not computed.
constexpr std::array<std::uint8_t, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// Takes 0 to 255 only; the tables are not range-checked. Index 208 is cube entry 192, digits 5, 2,
// 0 in base 6, so it gives 255, 135, 0.
std::array<std::uint8_t, 3> Xterm256Rgb(int index) {
  if (index < 16) return kStandardColours[static_cast<std::size_t>(index)];
  if (index >= 232) {
    auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  int cube = index - 16;
  return {kCubeLevels[static_cast<std::size_t>(cube / 36)], kCubeLevels[static_cast<std::size_t>(cube / 6 % 6)],
          kCubeLevels[static_cast<std::size_t>(cube % 6)]};
}

// Both ends are included. The strict comparison keeps the lowest index when two colours are
// equally near.
TerminalColour NearestOf(const std::array<std::uint8_t, 3>& rgb, int first, int last) {
  int best = first;
  int best_distance = std::numeric_limits<int>::max();
  for (int i = first; i <= last; ++i) {
    int d = ColourDistance(rgb, Xterm256Rgb(i));
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return static_cast<TerminalColour>(best);
}

// Rounds down to a depth the terminal can surely show: 88 colours give k16, and anything below 16
// gives k8.
ColourDepth DepthOfCount(int colours) {
  if (colours >= 1 << 24) return ColourDepth::kTrueColour;
  if (colours >= 256) return ColourDepth::k256;
  if (colours >= 16) return ColourDepth::k16;
  return ColourDepth::k8;
}

}  // namespace

// `*depth` is written only on success, so a caller's earlier value survives a word that is not a
// depth.
bool ParseColourDepth(std::string_view value, ColourDepth* depth) {
  if (SameWord(value, "truecolor") || SameWord(value, "24bit")) {
    *depth = ColourDepth::kTrueColour;
  } else if (value == "256") {
    *depth = ColourDepth::k256;
  } else if (value == "16") {
    *depth = ColourDepth::k16;
  } else if (value == "8") {
    *depth = ColourDepth::k8;
  } else {
    return false;
  }
  return true;
}

ColourDepth ChooseColourDepth(const ColourEvidence& evidence) {
  if (evidence.override_given) return evidence.override_depth;
  if (SameWord(evidence.colorterm, "truecolor") || SameWord(evidence.colorterm, "24bit")) {
    return ColourDepth::kTrueColour;
  }
  // The answer outranks terminfo even when it is lower: 256 answered with RGB in the entry gives
  // k256. Both -1 and 0 count as no answer.
  if (evidence.answered_colours > 0) return DepthOfCount(evidence.answered_colours);
  if (evidence.terminfo_direct) return ColourDepth::kTrueColour;
  if (evidence.terminfo_colours > 0) return DepthOfCount(evidence.terminfo_colours);
  return ColourDepth::k8;
}

void TerminfoColours(const char* term, int* colours, bool* direct, bool* repeat) {
  *colours = -1;
  *direct = false;
  *repeat = false;
  if (term == nullptr || term[0] == '\0') return;
  // setupterm replaces the global cur_term, which other users of the library may hold, so every
  // path after it restores this one.
  TERMINAL* saved = cur_term;
  // With a status pointer setupterm returns an error for an unknown terminal; with null it would
  // print a message and exit the program.
  int status = 0;
  // Only the entry is read; the descriptor is not written to.
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    set_curterm(saved);
    return;
  }
  int count = tigetnum("colors");
  *colours = count > 0 ? count : 0;
  *direct = tigetflag("RGB") > 0 || tigetflag("Tc") > 0;
  // tigetstr has two failure values: null for an absent capability and -1 for a name that is not a
  // string capability.
  const char* rep = tigetstr("rep");
  *repeat = rep != nullptr && rep != reinterpret_cast<const char*>(-1);
  TERMINAL* read = cur_term;
  // The old terminal is made current before the new one is freed, so cur_term never points to
  // freed memory. `rep` belongs to the freed entry and must not be used after this.
  set_curterm(saved);
  del_curterm(read);
}

int ColourDistance(const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b) {
  int distance = 0;
  for (std::size_t c = 0; c < 3; ++c) {
    // Widened to int so that the difference may be negative. The largest sum is 9 * 255 * 255 =
    // 585225, well within int.
    int d = int{a[c]} - int{b[c]};
    distance += kEyeWeights[c] * d * d;
  }
  return distance;
}

TerminalColour NearestTerminalColour(const std::array<std::uint8_t, 3>& rgb, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::kTrueColour:
      // 170, 85, 0 packs to 0xAA5500. The top byte stays zero, which AppendColourParameters relies
      // on when it prints `colour >> 16` unmasked.
      return (TerminalColour{rgb[0]} << 16) | (TerminalColour{rgb[1]} << 8) | rgb[2];
    case ColourDepth::k256: return NearestOf(rgb, 16, 255);
    case ColourDepth::k16: return NearestOf(rgb, 0, 15);
    case ColourDepth::k8: return NearestOf(rgb, 0, 7);
  }
  return 0;
}

void AppendColourParameters(TerminalColour colour, ColourDepth depth, bool background, std::string* out) {
  switch (depth) {
    case ColourDepth::kTrueColour:
      *out += background ? "48;2;" : "38;2;";
      *out += std::to_string(colour >> 16);
      *out += ';';
      *out += std::to_string((colour >> 8) & 0xFF);
      *out += ';';
      *out += std::to_string(colour & 0xFF);
      return;
    case ColourDepth::k256:
      *out += background ? "48;5;" : "38;5;";
      *out += std::to_string(colour);
      return;
    case ColourDepth::k16:
    case ColourDepth::k8:
      // The bright colours have their own parameter range: 1 gives 31 or 41, while 9 gives 91 or
      // 101.
      if (colour < 8) {
        *out += std::to_string((background ? 40 : 30) + static_cast<int>(colour));
      } else {
        *out += std::to_string((background ? 100 : 90) + static_cast<int>(colour) - 8);
      }
      return;
  }
}

std::array<std::uint8_t, 3> TerminalColourRgb(TerminalColour colour, ColourDepth depth) {
  if (depth == ColourDepth::kTrueColour) {
    return {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour)};
  }
  // The 8 and 16 colour indices are the first entries of the 256 colour table, so one lookup
  // serves all three depths.
  return Xterm256Rgb(static_cast<int>(colour & 0xFF));
}

}  // namespace present
