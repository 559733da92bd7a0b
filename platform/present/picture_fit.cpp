// The canvas fit, which asks the terminal-picture library: built into the
// terminal presenter's module only.

#include <chafa.h>

#include <algorithm>

#include "platform/present/terminal_fit.h"

namespace present {

CellFit FitPicture(const TerminalSize& size, const CellSize& cell, int aspect_width, int aspect_height,
                   TerminalGraphics graphics) {
  bool pixels = graphics == TerminalGraphics::kKitty || graphics == TerminalGraphics::kSixel;
  int available_rows = std::max(1, pixels && size.rows > 1 ? size.rows - 1 : size.rows);
  int available_columns = std::max(1, size.columns);
  CellFit fit;
  fit.columns = available_columns;
  fit.rows = available_rows;
  float font_ratio = static_cast<float>(cell.width) / static_cast<float>(cell.height);
  // The display aspect in place of the pixel count: the library assumes
  // square pixels, which no PC mode has.
  chafa_calc_canvas_geometry(aspect_width * 1000, aspect_height * 1000, &fit.columns, &fit.rows, font_ratio,
                             TRUE, FALSE);
  fit.columns = std::clamp(fit.columns, 1, available_columns);
  fit.rows = std::clamp(fit.rows, 1, available_rows);
  fit.left = (available_columns - fit.columns) / 2;
  fit.top = (available_rows - fit.rows) / 2;
  return fit;
}

}  // namespace present
