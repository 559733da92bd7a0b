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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "testkit/capture_decoder.h"
#include "testkit/png_reader.h"

namespace {

bool Drawn(const testkit::CapturedPixels& pixels) {
  return std::any_of(pixels.mask.begin(), pixels.mask.end(), [](std::uint8_t known) { return known != 0; });
}

// The screen at its last drawn state: up to the last clear that follows a
// drawing, or whole.
testkit::CapturedPixels LastScreen(std::string_view bytes, int columns, int rows) {
  testkit::CapturedPixels whole = testkit::DecodeSymbols(bytes, columns, rows);
  if (Drawn(whole)) return whole;
  for (std::size_t clear = bytes.rfind("\x1b[2J"); clear != std::string_view::npos && clear > 0;
       clear = bytes.rfind("\x1b[2J", clear - 1)) {
    testkit::CapturedPixels before = testkit::DecodeSymbols(bytes.substr(0, clear), columns, rows);
    if (Drawn(before)) return before;
  }
  return whole;
}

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
  testkit::CapturedPixels screen = LastScreen(bytes, columns, rows);
  const int cw = screen.cell_width;
  const int ch = screen.cell_height;
  // The drawn area, in cells.
  present::CellFit fit;
  int right = -1, bottom = -1;
  fit.left = columns;
  fit.top = rows;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      if (!screen.known(x, y)) continue;
      fit.left = std::min(fit.left, x / cw);
      fit.top = std::min(fit.top, y / ch);
      right = std::max(right, x / cw);
      bottom = std::max(bottom, y / ch);
    }
  }
  if (right < 0) {
    std::fprintf(stderr, "terminal_fidelity: nothing drawn\n");
    return 1;
  }
  fit.columns = right - fit.left + 1;
  fit.rows = bottom - fit.top + 1;
  pc::MonitorPicture picture;
  picture.width = png->width;
  picture.height = png->height;
  picture.rgb = png->rgb;
  picture.graphics = true;
  testkit::PictureMatch match = testkit::ComparePicture(screen, fit, picture, 0);
  // Each cell's mean colour against the picture's mean there.
  pc::MonitorPicture cells = testkit::ScaleDown(picture, fit.columns, fit.rows);
  double cell_error = 0;
  for (int cy = 0; cy < fit.rows; ++cy) {
    for (int cx = 0; cx < fit.columns; ++cx) {
      long sum[3] = {0, 0, 0};
      for (int py = 0; py < ch; ++py) {
        for (int px = 0; px < cw; ++px) {
          int x = (fit.left + cx) * cw + px;
          int y = (fit.top + cy) * ch + py;
          for (int c = 0; c < 3; ++c) {
            sum[c] += screen.known(x, y) ? screen.rgb[(static_cast<std::size_t>(y) * screen.width + x) * 3 + c] : 0;
          }
        }
      }
      for (int c = 0; c < 3; ++c) {
        double shown = static_cast<double>(sum[c]) / (cw * ch);
        cell_error += std::abs(shown - cells.rgb[(static_cast<std::size_t>(cy) * fit.columns + cx) * 3 + c]);
      }
    }
  }
  std::printf("%.2f %.2f %d %d\n", match.mean_error, cell_error / (3.0 * fit.columns * fit.rows), fit.columns,
              fit.rows);
  return 0;
}
