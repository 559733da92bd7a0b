/*
 * Keeps the registers and 64K of memory of a monochrome card and turns them into a picture on
 * demand. Port writes change the CRTC array, the mode control byte and the configuration byte;
 * those three decide which addresses answer and whether Render paints text cells or a bitmap.
 * Whether the card is in graphics is not stored but worked out from mode control and configuration
 * together, so a write to either port can switch modes. Observers must be told while the old
 * registers and memory are still in place, because they may render the outgoing picture from
 * inside the callback.
 */
#include "platform/pc/hercules.h"

#include <algorithm>

namespace pc {

namespace {
// CRTC registers 0 to 11 in index order. Entry 1 (50h) is 80 columns, entry 6 (19h) is 25 rows and
// entry 9 (0Dh) gives 14 scan lines, the same cell grid Render paints.
constexpr std::uint8_t kTextCrtc[12] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};
constexpr std::uint8_t kLit = 0xFF;
}  // namespace

// The mask 77h drops the intensity and blink bits before the comparison, so 78h is reverse video
// just like 70h, and 08h is as invisible as 00h. Other values light the foreground on black: 07h
// gives AAh and 0Fh gives FFh.
void MonochromeAttribute(std::uint8_t attribute, std::uint8_t& foreground, std::uint8_t& background) {
  const std::uint8_t bright = (attribute & 0x08) ? 0xFF : 0xAA;
  background = 0x00;
  foreground = bright;
  switch (attribute & 0x77) {
    case 0x00:  // invisible
      foreground = 0x00;
      break;
    case 0x70:  // reverse video
      foreground = 0x00;
      background = 0xAA;
      break;
    default:
      break;
  }
}

// The full 64K is allocated for every kind, though Decode lets an MDA reach only the first 4K.
Hercules::Hercules(SystemMemory& memory, MonochromeKind kind)
    : DisplayAdapter(memory), kind_(kind), memory64k_(0x10000, 0) {
  memory_.SetBda8(bda::kEgaSwitches, 0x00);
  SetTextMode();
}

// Copies straight into crtc_ instead of calling WriteCrtc, and only the first twelve registers, so
// the higher ones keep their values. configuration_ is also kept; text mode follows from bit 1 of
// 29h being clear, whatever 3BFh holds.
void Hercules::SetTextMode() {
  std::copy(std::begin(kTextCrtc), std::end(kTextCrtc), crtc_.begin());
  mode_control_ = 0x29;
  // Clears the whole 4K text window, 2048 cells, slightly more than the 2000 shown. The rest of
  // the 64K keeps its contents.
  for (std::size_t i = 0; i < 0x1000; i += 2) {
    memory64k_[i] = ' ';
    memory64k_[i + 1] = 0x07;
  }
  memory_.SetBda8(bda::kVideoMode, 0x07);
  memory_.SetBda16(bda::kColumns, 80);
  memory_.SetBda16(bda::kPageSize, 0x1000);
  memory_.SetBda16(bda::kPageStart, 0);
  for (int i = 0; i < 16; ++i) memory_.SetBda8(bda::kCursorPositions + i, 0);
  memory_.SetBda8(bda::kCursorShape, 0x0C);
  memory_.SetBda8(bda::kCursorShape + 1, 0x0B);
  memory_.SetBda8(bda::kActivePage, 0);
  memory_.SetBda16(bda::kCrtcPort, 0x3B4);
  memory_.SetBda8(bda::kModeControl, 0x29);
}

bool Hercules::In8(std::uint16_t port, std::uint8_t& value) {
  if (port >= 0x3B0 && port <= 0x3B7) {
    if ((port & 1) == 0) return false;  // the index register is write-only
    return ReadCrtc(crtc_index_, value);
  }
  if (port == 0x3BA) {
    // The count stands in for time. Bit 0 of the status alternates on each read, and bit 7 changes
    // every fourth: clear for reads 1 to 3, set for 4 to 7, clear again at 8. Wrapping at 256 does
    // not disturb either pattern.
    ++status_reads_;
    const std::uint8_t horizontal = status_reads_ & 1;
    switch (kind_) {
      case MonochromeKind::kMda:
        value = static_cast<std::uint8_t>(0xF0 | horizontal);  // bit 7 never moves
        break;
      default: {
        // Vertical retrace (bit 7) toggles every few reads, as the frame
        // rate does against a polling loop; bits 4-6 are the card's id.
        const std::uint8_t retrace = (status_reads_ & 4) ? 0x80 : 0x00;
        const std::uint8_t id = kind_ == MonochromeKind::kHerculesPlus ? 0x10
                                : kind_ == MonochromeKind::kInColor     ? 0x50
                                                                        : 0x00;
        value = static_cast<std::uint8_t>(retrace | id | horizontal | (horizontal << 3));
        break;
      }
    }
    return true;
  }
  return false;
}

bool Hercules::Out8(std::uint16_t port, std::uint8_t value) {
  // Only bit 0 of the port is decoded, so the index and data registers repeat through 3B0h-3B7h.
  if (port >= 0x3B0 && port <= 0x3B7) {
    if ((port & 1) == 0) {
      crtc_index_ = value & 0x1F;
    } else {
      WriteCrtc(crtc_index_, value);
    }
    return true;
  }
  if (port == 0x3B8) {
    const bool was_graphics = graphics();
    const std::uint8_t old = mode_control_;
    mode_control_ = value;
    const bool now_graphics = graphics();
    // Compares the resulting mode and not the raw bit, so blanking, a page flip or a graphics bit
    // that 3BFh does not permit raises no notice. The old value is put back during the call so
    // that the observer still renders the outgoing picture.
    if (was_graphics != now_graphics) {
      mode_control_ = old;
      NotifyModeChange();
      mode_control_ = value;
    }
    return true;
  }
  if (port == 0x3BF && kind_ != MonochromeKind::kMda) {
    const bool was_graphics = graphics();
    const std::uint8_t old = configuration_;
    configuration_ = value & 0x03;
    // Setting configuration bit 0 switches to graphics at once if mode control bit 1 was already
    // set, so this port needs the same notice as 3B8h.
    if (was_graphics != graphics()) {
      const std::uint8_t now = configuration_;
      configuration_ = old;
      NotifyModeChange();
      configuration_ = now;
    }
    return true;
  }
  return false;
}

bool Hercules::ReadCrtc(std::uint8_t index, std::uint8_t& value) {
  // A 6845 reads back only its cursor and light pen registers.
  if (index < 0x0E || index > 0x11) return false;
  value = crtc_[index];
  return true;
}

void Hercules::WriteCrtc(std::uint8_t index, std::uint8_t value) { crtc_[index & 0x1F] = value; }

// For example, B1000h is offset 0 on an MDA but 1000h on the other kinds, where B8000h becomes
// 8000h once configuration bit 1 is set. When the result is false, offset is left unset.
bool Hercules::Decode(std::uint32_t address, std::uint32_t& offset) const {
  if (address < 0xB0000 || address >= 0xC0000) return false;
  if (kind_ == MonochromeKind::kMda) {
    if (address >= 0xB8000) return false;
    offset = address & 0x0FFF;  // 4K mirrored through B000h-B7FFh
    return true;
  }
  if (address >= 0xB8000 && !(configuration_ & 0x02)) return false;  // left to a colour card
  offset = address - 0xB0000;
  return true;
}

bool Hercules::Read8(std::uint32_t address, std::uint8_t& value) {
  std::uint32_t offset;
  if (!Decode(address, offset)) return false;
  value = memory64k_[offset];
  return true;
}

bool Hercules::Write8(std::uint32_t address, std::uint8_t value) {
  std::uint32_t offset;
  if (!Decode(address, offset)) return false;
  memory64k_[offset] = value;
  return true;
}

bool Hercules::CurrentTextPage(TextPage& page) {
  if (graphics()) return false;
  page.memory = memory64k_.data();
  page.mask = 0x0FFF;
  page.columns = 80;
  page.rows = 25;
  return true;
}

void Hercules::VideoBios(Registers& r) {
  // A monochrome card has the system BIOS's video services: mode 7 only, and
  // none of the EGA/VGA identification calls.
  if (r.ah() == 0x00) {
    // The notice has to come first, since SetTextMode overwrites the text page and the registers.
    // It is sent for any mode number in AL, even when the card is already in text.
    NotifyModeChange();
    SetTextMode();
    return;
  }
  TextServices(r);
}

// A CRTC column is 16 pixels, or two bytes: 2Dh columns give 720 pixels and 90 bytes per row, and
// 57h rows of 4 lines give 348. Values outside the limits, such as the text set with its 14 lines,
// leave the defaults of 720 x 348, so a picture exists even before a program has loaded its
// graphics values.
Hercules::Geometry Hercules::GraphicsGeometry() const {
  Geometry g;
  const int columns = crtc_[1], rows = crtc_[6], lines = (crtc_[9] & 0x1F) + 1;
  if (columns > 0 && rows > 0 && columns * 16 <= 1024 && rows * lines <= 512 && lines <= 4) {
    g.width = columns * 16;
    g.bytes_per_row = columns * 2;
    g.banks = lines;
    g.height = rows * lines;
  }
  return g;
}

MonitorPicture Hercules::Render() const {
  MonitorPicture picture;
  const bool video_on = mode_control_ & 0x08;
  if (!graphics()) {
    // The colour callback returns black throughout; the loops below then repaint each 9 x 14 cell.
    picture = RenderText(memory64k_.data(), 0x0FFF, 0, 80, 25, 9, 14, true, [](int, std::uint8_t* out) {
      out[0] = out[1] = out[2] = 0;
    });
    // Monochrome attributes differ from colour ones: redo each cell's colours.
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        std::uint32_t at = static_cast<std::uint32_t>((row * 80 + column) * 2);
        std::uint8_t character = memory64k_[at], attribute = memory64k_[at + 1];
        std::uint8_t fore, back;
        MonochromeAttribute(attribute, fore, back);
        bool visible = video_on && character != 0 && character != ' ' && character != 0xFF;
        for (int y = 0; y < 14; ++y) {
          for (int x = 0; x < 9; ++x) {
            // A visible character is drawn as a solid block 6 pixels wide and 8 high inside its
            // cell, not as its glyph.
            bool lit = visible && y >= 3 && y < 11 && x >= 1 && x < 7;
            std::uint8_t level = video_on ? (lit ? fore : back) : 0;
            std::uint8_t* out = &picture.rgb[((static_cast<std::size_t>(row) * 14 + y) * picture.width + column * 9 + x) * 3];
            out[0] = out[1] = out[2] = level;
          }
        }
      }
    }
    return picture;
  }
  const Geometry g = GraphicsGeometry();
  picture.width = g.width;
  picture.height = g.height;
  picture.graphics = true;
  picture.rgb.assign(static_cast<std::size_t>(g.width) * g.height * 3, 0);
  if (!video_on) return picture;
  const std::uint32_t page = page1() ? 0x8000 : 0;
  for (int y = 0; y < g.height; ++y) {
    const std::uint32_t row = page + 0x2000u * (y % g.banks) + static_cast<std::uint32_t>(g.bytes_per_row) * (y / g.banks);
    std::uint8_t* out = &picture.rgb[static_cast<std::size_t>(y) * g.width * 3];
    for (int x = 0; x < g.width; ++x, out += 3) {
      // Bit 7 is the leftmost pixel. The mask wraps addresses at 64K, which large geometries on
      // page 1 can pass.
      std::uint8_t byte = memory64k_[(row + x / 8u) & 0xFFFF];
      if (byte & (0x80 >> (x & 7))) out[0] = out[1] = out[2] = kLit;
    }
  }
  return picture;
}

}  // namespace pc
