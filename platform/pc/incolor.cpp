/*
 * Adds four bit planes, latches and a palette to the monochrome card. Outside graphics the memory
 * and render calls go to the base class and its own 64K, so text and plane contents never
 * overwrite each other. In graphics, a read fills the latches and returns a colour comparison, and
 * a write combines the processor's byte with colours or latches according to the write mode.
 * Rendering gathers one bit per plane into a colour number and looks it up.
 */
#include "platform/pc/incolor.h"

namespace pc {

namespace {
// The palette used while exception bit 4 is clear.
constexpr std::uint8_t kDefaultPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                              0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
}  // namespace

// The base constructor has already set up text mode. The registers below lie above the twelve that
// SetTextMode loads, so a later BIOS mode set leaves them as programmed.
InColor::InColor(SystemMemory& memory) : Hercules(memory, MonochromeKind::kInColor) {
  for (auto& plane : planes_) plane.assign(0x10000, 0);
  // The card starts compatible with a monochrome Hercules card: all planes
  // shown, white on black, reads answer "not background" with polarity set.
  crtc_[kPlaneMask] = 0x0F;
  crtc_[kReadWriteControl] = 0x40;
  crtc_[kReadWriteColour] = 0x0F;
  crtc_[kException] = 0x20;
  for (int i = 0; i < 16; ++i) palette_[i] = kDefaultPalette[i];
}

bool InColor::ReadCrtc(std::uint8_t index, std::uint8_t& value) {
  if (index >= 0x14 && index <= 0x1C) {
    if (index == kPalette) palette_position_ = 0;  // a read restarts the palette sequence
    value = crtc_[index];
    return true;
  }
  return Hercules::ReadCrtc(index, value);
}

void InColor::WriteCrtc(std::uint8_t index, std::uint8_t value) {
  if (index == kPalette) {
    // Entries are written in turn through one register, wrapping after the sixteenth. Selecting
    // the index does not reset the position; only a read does, so a program should read before
    // loading a palette.
    palette_[palette_position_] = value & 0x3F;
    palette_position_ = (palette_position_ + 1) & 15;
  }
  Hercules::WriteCrtc(index, value);
}

// Text mode keeps the plain Hercules page; the plane logic works on the
// graphics pages.
bool InColor::Read8(std::uint32_t address, std::uint8_t& value) {
  if (!graphics()) return Hercules::Read8(address, value);
  std::uint32_t offset;
  if (!Decode(address, offset)) return false;
  // All four latches are loaded, even for planes the comparison ignores, because write modes 1 to
  // 3 use them later.
  for (int p = 0; p < 4; ++p) latches_[p] = planes_[p][offset];
  const std::uint8_t background = crtc_[kReadWriteColour] >> 4;
  const std::uint8_t dont_care = crtc_[kReadWriteControl] & 0x0F;
  std::uint8_t differs = 0;
  for (int p = 0; p < 4; ++p) {
    // A skipped plane counts as matching. With all four skipped, every pixel equals the
    // background, and the result is 00h with polarity set or FFh with it clear.
    if (dont_care & (1 << p)) continue;
    std::uint8_t expected = (background & (1 << p)) ? 0xFF : 0x00;
    differs |= static_cast<std::uint8_t>(latches_[p] ^ expected);
  }
  std::uint8_t equal = static_cast<std::uint8_t>(~differs);
  value = (crtc_[kReadWriteControl] & 0x40) ? static_cast<std::uint8_t>(~equal) : equal;
  return true;
}

bool InColor::Write8(std::uint32_t address, std::uint8_t value) {
  if (!graphics()) return Hercules::Write8(address, value);
  std::uint32_t offset;
  if (!Decode(address, offset)) return false;
  const std::uint8_t foreground = crtc_[kReadWriteColour] & 0x0F;
  const std::uint8_t background = crtc_[kReadWriteColour] >> 4;
  const int write_mode = (crtc_[kReadWriteControl] >> 4) & 3;
  const std::uint8_t protect = crtc_[kPlaneMask] >> 4;
  // Protected planes, the high half of the mask register, keep their byte. The low half affects
  // only display.
  for (int p = 0; p < 4; ++p) {
    if (protect & (1 << p)) continue;
    const std::uint8_t fore = (foreground & (1 << p)) ? 0xFF : 0x00;
    const std::uint8_t back = (background & (1 << p)) ? 0xFF : 0x00;
    const std::uint8_t latch = latches_[p];
    std::uint8_t ones = 0, zeros = 0;
    // The mode chooses what a 1 bit and a 0 bit of the processor's byte put in the plane. Modes 1
    // to 3 use the latches of the last graphics read, whatever its address, so a program must read
    // the target byte first.
    switch (write_mode) {
      case 0: ones = fore; zeros = back; break;
      case 1: ones = fore; zeros = latch; break;
      case 2: ones = latch; zeros = back; break;
      default: ones = latch; zeros = static_cast<std::uint8_t>(~latch); break;
    }
    // In mode 1 with the foreground bit set, value C0h over latch 0Fh gives CFh: two pixels drawn,
    // the other six kept.
    planes_[p][offset] = static_cast<std::uint8_t>((value & ones) | (~value & zeros));
  }
  return true;
}

MonitorPicture InColor::Render() const {
  if (!graphics()) return Hercules::Render();
  MonitorPicture picture;
  const Geometry g = GraphicsGeometry();
  picture.width = g.width;
  picture.height = g.height;
  picture.graphics = true;
  picture.rgb.assign(static_cast<std::size_t>(g.width) * g.height * 3, 0);
  if (!(mode_control_ & 0x08)) return picture;
  std::uint8_t colours[16][3];
  const bool use_palette = crtc_[kException] & 0x10;
  for (int v = 0; v < 16; ++v) {
    std::uint8_t c = use_palette ? palette_[v] : kDefaultPalette[v];
    // Each channel has a strong bit worth AAh and a weak one worth 55h, so 07h is light grey, 38h
    // dark grey (55h each) and 3Fh white.
    auto level = [](int primary, int secondary) { return static_cast<std::uint8_t>(primary * 0xAA + secondary * 0x55); };
    colours[v][0] = level((c >> 2) & 1, (c >> 5) & 1);
    colours[v][1] = level((c >> 1) & 1, (c >> 4) & 1);
    colours[v][2] = level(c & 1, (c >> 3) & 1);
  }
  const std::uint8_t shown = crtc_[kPlaneMask] & 0x0F;
  const std::uint32_t page = page1() ? 0x8000 : 0;
  for (int y = 0; y < g.height; ++y) {
    const std::uint32_t row = page + 0x2000u * (y % g.banks) + static_cast<std::uint32_t>(g.bytes_per_row) * (y / g.banks);
    std::uint8_t* out = &picture.rgb[static_cast<std::size_t>(y) * g.width * 3];
    for (int x = 0; x < g.width; ++x, out += 3) {
      const std::uint32_t at = (row + x / 8u) & 0xFFFF;
      const int bit = 7 - (x & 7);
      int v = 0;
      for (int p = 0; p < 4; ++p) v |= ((planes_[p][at] >> bit) & 1) << p;
      // A hidden plane reads as 0 before the colour lookup, so with plane 3 hidden, number 12
      // shows as colour 4.
      v &= shown;
      out[0] = colours[v][0];
      out[1] = colours[v][1];
      out[2] = colours[v][2];
    }
  }
  return picture;
}

}  // namespace pc
