/*
 * Implements the INT 10h text calls once for all adapters, and draws text screens from raw
 * character and attribute pairs. The cursor, active page and page start live in the BIOS data
 * area, so they persist between calls there and not in this class. A derived adapter supplies its
 * memory and dimensions through CurrentTextPage, and every cell address is wrapped with that
 * page's mask. Calls that need only the BIOS data area are served first and so work in graphics
 * modes too.
 */
#include "platform/pc/display_adapter.h"

#include <algorithm>

namespace pc {

// False means the function is not one of these; a text call made in a graphics mode does nothing
// but still returns true.
bool DisplayAdapter::TextServices(Registers& r) {
  const std::uint8_t page_number = r.bh() & 7;
  const std::uint16_t cursor_at = static_cast<std::uint16_t>(bda::kCursorPositions + page_number * 2);
  switch (r.ah()) {
    case 0x01:  // set cursor shape
      // Stored with CL in the low byte and CH in the high byte, the same order as the cursor
      // position's DL and DH.
      memory_.SetBda8(bda::kCursorShape, r.cl());
      memory_.SetBda8(bda::kCursorShape + 1, r.ch());
      return true;
    case 0x02:  // set cursor position
      memory_.SetBda8(cursor_at, r.dl());
      memory_.SetBda8(cursor_at + 1, r.dh());
      return true;
    case 0x03:  // get cursor position and shape
      r.set_dl(memory_.Bda8(cursor_at));
      r.set_dh(memory_.Bda8(cursor_at + 1));
      r.set_cl(memory_.Bda8(bda::kCursorShape));
      r.set_ch(memory_.Bda8(bda::kCursorShape + 1));
      return true;
    case 0x05: {  // select the active page
      std::uint8_t page = r.al() & 7;
      memory_.SetBda8(bda::kActivePage, page);
      // Moves the start that the text calls below read: page 3 with 1000h-byte pages begins at
      // 3000h.
      memory_.SetBda16(bda::kPageStart, static_cast<std::uint16_t>(page * memory_.Bda16(bda::kPageSize)));
      return true;
    }
    case 0x0F:  // get the video mode
      r.set_al(memory_.Bda8(bda::kVideoMode));
      r.set_ah(static_cast<std::uint8_t>(memory_.Bda16(bda::kColumns)));
      r.set_bh(memory_.Bda8(bda::kActivePage));
      return true;
    default:
      break;
  }

  if (r.ah() != 0x06 && r.ah() != 0x07 && r.ah() != 0x08 && r.ah() != 0x09 && r.ah() != 0x0A && r.ah() != 0x0E) {
    return false;
  }
  TextPage page;
  if (!CurrentTextPage(page)) return true;  // no text output in graphics modes here
  const std::uint32_t start = memory_.Bda16(bda::kPageStart);
  // A cell is two bytes, character then attribute. With 80 columns, row 1 column 2 is at start +
  // 164 and its attribute at start + 165.
  auto cell = [&](int row, int column) -> std::uint8_t* {
    return &page.memory[(start + static_cast<std::uint32_t>((row * page.columns + column) * 2)) & page.mask];
  };
  auto attribute_of = [&](int row, int column) -> std::uint8_t& {
    return page.memory[(start + static_cast<std::uint32_t>((row * page.columns + column) * 2 + 1)) & page.mask];
  };
  int column = memory_.Bda8(bda::kCursorPositions + memory_.Bda8(bda::kActivePage) * 2);
  int row = memory_.Bda8(bda::kCursorPositions + memory_.Bda8(bda::kActivePage) * 2 + 1);
  // Teletype and scrolling work on the active page, and for scrolling BH is an attribute, not a
  // page; the other calls take the cursor of the page in BH.
  if (r.ah() != 0x0E && r.ah() != 0x06 && r.ah() != 0x07) {
    column = memory_.Bda8(cursor_at);
    row = memory_.Bda8(cursor_at + 1);
  }
  // AH = 02h stores whatever position it is given, so it is brought back onto the screen before
  // use.
  column = std::min(column, page.columns - 1);
  row = std::min(row, page.rows - 1);

  switch (r.ah()) {
    case 0x06:
    case 0x07:
      Scroll(page, r.ah() == 0x06, r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      return true;
    case 0x08:
      r.set_al(*cell(row, column));
      r.set_ah(attribute_of(row, column));
      return true;
    case 0x09:
    case 0x0A: {
      int position = row * page.columns + column;
      // Runs on across line ends but stops at the last cell of the screen. The cursor stays put,
      // and a count of 0 writes nothing.
      for (int n = 0; n < r.cx && position < page.rows * page.columns; ++n, ++position) {
        int y = position / page.columns, x = position % page.columns;
        *cell(y, x) = r.al();
        if (r.ah() == 0x09) attribute_of(y, x) = r.bl();
      }
      return true;
    }
    case 0x0E: {
      switch (r.al()) {
        case 0x07:
          break;
        // Backspace moves left without erasing and stops at column 0.
        case 0x08:
          if (column > 0) --column;
          break;
        case 0x0A:
          ++row;
          break;
        case 0x0D:
          column = 0;
          break;
        default:
          *cell(row, column) = r.al();
          if (++column >= page.columns) {
            column = 0;
            ++row;
          }
          break;
      }
      // The row started on the screen and grew by at most one, so scrolling a single line is
      // enough.
      if (row >= page.rows) {
        // Read before the scroll, so the new bottom line takes over the attribute of the old one's
        // first cell.
        std::uint8_t attribute = attribute_of(page.rows - 1, 0);
        Scroll(page, true, 1, attribute, 0, 0, page.rows - 1, page.columns - 1);
        row = page.rows - 1;
      }
      std::uint16_t active = static_cast<std::uint16_t>(bda::kCursorPositions + memory_.Bda8(bda::kActivePage) * 2);
      memory_.SetBda8(active, static_cast<std::uint8_t>(column));
      memory_.SetBda8(active + 1, static_cast<std::uint8_t>(row));
      return true;
    }
  }
  return true;
}

void DisplayAdapter::Scroll(const TextPage& page, bool up, int lines, std::uint8_t attribute, int top, int left,
                            int bottom, int right) {
  bottom = std::min(bottom, page.rows - 1);
  right = std::min(right, page.columns - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // A count of 0, or one larger than the window, blanks the whole window.
  if (lines == 0 || lines > height) lines = height;
  const std::uint32_t start = memory_.Bda16(bda::kPageStart);
  auto at = [&](int row, int column) {
    return (start + static_cast<std::uint32_t>((row * page.columns + column) * 2)) & page.mask;
  };
  for (int k = 0; k < height; ++k) {
    // Rows are visited so that each source is read before it is overwritten: downwards when
    // scrolling up, upwards when scrolling down. Scrolling 25 rows up by 1 copies row 1 to row 0
    // first and blanks row 24 last.
    int row = up ? top + k : bottom - k;
    int from = up ? row + lines : row - lines;
    for (int column = left; column <= right; ++column) {
      std::uint32_t to = at(row, column);
      if (k < height - lines) {
        std::uint32_t source = at(from, column);
        page.memory[to] = page.memory[source];
        page.memory[(to + 1) & page.mask] = page.memory[(source + 1) & page.mask];
      } else {
        page.memory[to] = ' ';
        page.memory[(to + 1) & page.mask] = attribute;
      }
    }
  }
}

MonitorPicture DisplayAdapter::RenderText(const std::uint8_t* memory, std::uint32_t mask, std::uint32_t start,
                                          int columns, int rows, int cell_width, int cell_height,
                                          bool blink_enabled,
                                          const std::function<void(int, std::uint8_t*)>& colour_of) const {
  MonitorPicture picture;
  picture.width = columns * cell_width;
  picture.height = rows * cell_height;
  picture.graphics = false;
  picture.rgb.assign(static_cast<std::size_t>(picture.width) * picture.height * 3, 0);
  std::uint8_t colours[16][3];
  // Resolving the 16 colours up front keeps the callback out of the pixel loops.
  for (int c = 0; c < 16; ++c) colour_of(c, colours[c]);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      std::uint32_t at = (start + static_cast<std::uint32_t>((row * columns + column) * 2)) & mask;
      std::uint8_t character = memory[at];
      std::uint8_t attribute = memory[(at + 1) & mask];
      // With blinking on, attribute bit 7 is not part of the colour: 9Fh has background 1, but 9
      // with blinking off.
      int background = blink_enabled ? (attribute >> 4) & 7 : attribute >> 4;
      const std::uint8_t* back = colours[background];
      const std::uint8_t* fore = colours[attribute & 15];
      // Codes 0, space and FFh show as background only.
      bool visible = character != 0 && character != ' ' && character != 0xFF;
      for (int y = 0; y < cell_height; ++y) {
        bool glyph_line = visible && y >= cell_height / 4 && y < cell_height - cell_height / 4;
        std::uint8_t* out =
            &picture.rgb[((static_cast<std::size_t>(row) * cell_height + y) * picture.width + column * cell_width) * 3];
        for (int x = 0; x < cell_width; ++x) {
          bool lit = glyph_line && x >= 1 && x < cell_width - 2;
          const std::uint8_t* c = lit ? fore : back;
          out[x * 3] = c[0];
          out[x * 3 + 1] = c[1];
          out[x * 3 + 2] = c[2];
        }
      }
    }
  }
  return picture;
}

}  // namespace pc
