#pragma once

// The colours a terminal can show: 24-bit colour, the 256 colours of the
// xterm palette, the 16 or the 8 standard colours. Which of them a terminal
// takes, and how a picture's palette is shown in each.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace present {

enum class ColourDepth { kTrueColour, k256, k16, k8 };

// Reads a colour depth word: truecolor (or 24bit), 256, 16 or 8, in any
// letter case. False for anything else.
bool ParseColourDepth(std::string_view value, ColourDepth* depth);

// What is known of the terminal's colours, strongest first.
struct ColourEvidence {
  bool override_given = false;  // the user's setting, in `override_depth`
  ColourDepth override_depth = ColourDepth::kTrueColour;
  std::string colorterm;        // COLORTERM: truecolor or 24bit mean 24-bit colour
  int answered_colours = -1;    // the terminal's own answer to the colour query; -1 none
  bool terminfo_direct = false; // the terminfo entry has RGB or Tc (24-bit colour)
  int terminfo_colours = -1;    // the terminfo entry's colour count; -1 no entry
  bool terminfo_repeat = false; // the entry has rep: the terminal repeats a character (CSI n b)
};
// The user's setting; else COLORTERM; else the terminal's answer; else the
// terminfo entry; with nothing known, 8 colours, which every colour
// terminal shows.
ColourDepth ChooseColourDepth(const ColourEvidence& evidence);

// The terminfo entry of `term` (null or empty: none): its colour count,
// whether it has 24-bit colour (RGB, Tc), and whether it repeats a
// character (rep). -1 colours without an entry.
void TerminfoColours(const char* term, int* colours, bool* direct, bool* repeat);

// A colour as the terminal is told it: one number per depth (packed RGB for
// 24-bit colour, a palette index for the others). Two picture colours that
// map to the same terminal colour are one colour on the terminal.
using TerminalColour = std::uint32_t;

// How much the eye sees each channel's difference: green most, blue least.
inline constexpr std::array<int, 3> kEyeWeights = {3, 4, 2};

// The squared distance of two colours, in the eye's weighting.
int ColourDistance(const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b);

// The terminal colour that shows red, green, blue best at `depth`: the
// nearest of the xterm colour cube and grey ramp (16-255: the first 16 are
// the user's own), of the 16 or of the 8 standard colours (as the VGA and
// the Linux console show them).
TerminalColour NearestTerminalColour(const std::array<std::uint8_t, 3>& rgb, ColourDepth depth);

// The SGR parameters that set the foreground (or background) to `colour`:
// "38;2;R;G;B", "38;5;N", "31", "91" ... without the CSI and the final m.
void AppendColourParameters(TerminalColour colour, ColourDepth depth, bool background, std::string* out);

// The 24-bit colour a terminal colour stands for (for the tests and the
// benchmark's decoder).
std::array<std::uint8_t, 3> TerminalColourRgb(TerminalColour colour, ColourDepth depth);

}  // namespace present
