/*
 * Keeps 16K of display memory and the two register values that decide how it is shown, and turns
 * them into pixels on demand. Mode sets through VideoBios and direct writes through Out8 both end
 * in mode_control_ and colour_select_, which Render, the pixel calls and CurrentTextPage decode
 * afresh. The BIOS data area is a second record, updated by mode sets and the palette call but not
 * by port writes, so the two can disagree. Text calls go to the base class, which reaches the
 * memory through CurrentTextPage.
 */
#include "platform/pc/cga.h"

#include <algorithm>

#include "platform/pc/colour_tables.h"

namespace pc {

namespace {
// 3D8h bits.
constexpr std::uint8_t kHighResText = 0x01, kGraphics = 0x02, kBlackAndWhite = 0x04, kVideoEnable = 0x08,
                       kHighResGraphics = 0x10, kBlink = 0x20;
// Indexed by BIOS mode 0 to 6. Mode 3 holds 29h, which is kBlink, kVideoEnable and kHighResText;
// mode 5 holds 2Eh, mode 4's value plus kBlackAndWhite.
constexpr std::uint8_t kModeControlValues[7] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E};

void PutCga(int colour, std::uint8_t* out) {
  Rgb6 c = CgaColour(colour);
  out[0] = Widen6(c.red);
  out[1] = Widen6(c.green);
  out[2] = Widen6(c.blue);
}
}  // namespace

Cga::Cga(SystemMemory& memory, bool professional)
    : DisplayAdapter(memory), professional_(professional), memory16k_(0x4000, 0) {
  memory_.SetBda8(bda::kEgaSwitches, 0x00);
  // Needs memory16k_ at its full size, and fires no hook because none can be installed before
  // construction ends.
  SetMode(3, false);
}

// `number` must be 0 to 6, since it indexes the table unchecked; VideoBios turns larger numbers
// into 3 first.
void Cga::SetMode(std::uint8_t number, bool keep_memory) {
  // Must come before any state changes, so that a picture taken inside the hook still shows the
  // old mode.
  NotifyModeChange();
  mode_control_ = kModeControlValues[number];
  // Mode 6 takes its foreground from the low four bits, here 15 for white. 30h selects the bright
  // cyan, magenta and white palette over black.
  colour_select_ = number == 6 ? 0x3F : 0x30;
  const bool text = number < 4;
  if (!keep_memory) {
    for (std::size_t i = 0; i < memory16k_.size(); i += 2) {
      memory16k_[i] = text ? ' ' : 0;
      memory16k_[i + 1] = text ? 0x07 : 0;
    }
  }
  const std::uint8_t columns = (number < 2 || number == 4 || number == 5) ? 40 : 80;
  memory_.SetBda8(bda::kVideoMode, number);
  memory_.SetBda16(bda::kColumns, columns);
  // A text page is rounded up to a power of two: 80 x 25 x 2 = 4000 bytes takes 1000h, 40 columns
  // take 800h.
  memory_.SetBda16(bda::kPageSize, text ? static_cast<std::uint16_t>(columns == 40 ? 0x800 : 0x1000) : 0x4000);
  memory_.SetBda16(bda::kPageStart, 0);
  for (int i = 0; i < 16; ++i) memory_.SetBda8(bda::kCursorPositions + i, 0);
  memory_.SetBda8(bda::kCursorShape, 0x07);
  memory_.SetBda8(bda::kCursorShape + 1, 0x06);
  memory_.SetBda8(bda::kActivePage, 0);
  memory_.SetBda16(bda::kCrtcPort, 0x3D4);
  memory_.SetBda8(bda::kModeControl, mode_control_);
  memory_.SetBda8(bda::kPaletteControl, colour_select_);
}

bool Cga::In8(std::uint16_t port, std::uint8_t& value) {
  if (port >= 0x3D0 && port <= 0x3D7) {
    // Only registers 0Eh to 11h can be read back; other indexes and the even ports go unanswered.
    if ((port & 1) == 0 || crtc_index_ < 0x0E || crtc_index_ > 0x11) return false;
    value = crtc_[crtc_index_];
    return true;
  }
  if (port == 0x3DA) {
    // No clock drives the status: bit 0 flips on each read and bit 3 is set for eight reads in
    // sixteen, so a loop waiting for either level ends.
    ++status_reads_;
    value = static_cast<std::uint8_t>((status_reads_ & 1) | ((status_reads_ & 8) ? 0x08 : 0));
    return true;
  }
  return false;
}

bool Cga::Out8(std::uint16_t port, std::uint8_t value) {
  if (port >= 0x3D0 && port <= 0x3D7) {
    // The index can reach 31 but crtc_ has 18 entries; data for a higher index is dropped while
    // the port still counts as answered.
    if ((port & 1) == 0) crtc_index_ = value & 0x1F;
    else if (crtc_index_ < crtc_.size()) crtc_[crtc_index_] = value;
    return true;
  }
  if (port == 0x3D8) {
    mode_control_ = value & 0x3F;
    return true;
  }
  if (port == 0x3D9) {
    colour_select_ = value & 0x3F;
    return true;
  }
  return false;
}

bool Cga::Read8(std::uint32_t address, std::uint8_t& value) {
  if (address < 0xB8000 || address >= 0xC0000) return false;
  // The 32K window folds onto 16K, so BC010h and B8010h both reach offset 0010h.
  value = memory16k_[address & 0x3FFF];
  return true;
}

bool Cga::Write8(std::uint32_t address, std::uint8_t value) {
  if (address < 0xB8000 || address >= 0xC0000) return false;
  memory16k_[address & 0x3FFF] = value;
  return true;
}

bool Cga::CurrentTextPage(TextPage& page) {
  // Goes by the register, not the BIOS mode number, so text output also stops after a port write
  // that selects graphics.
  if (mode_control_ & kGraphics) return false;
  page.memory = memory16k_.data();
  page.mask = 0x3FFF;
  page.columns = (mode_control_ & kHighResText) ? 80 : 40;
  page.rows = 25;
  return true;
}

void Cga::VideoBios(Registers& r) {
  switch (r.ah()) {
    case 0x00: {
      std::uint8_t number = r.al() & 0x7F;
      if (number == 7 || number > 6) number = 3;  // a colour card has no monochrome modes
      SetMode(number, (r.al() & 0x80) != 0);
      return;
    }
    case 0x0B:  // colour palette
      // BH = 0 replaces the low five bits and keeps the palette bit; otherwise BL bit 0 becomes
      // bit 5. From 30h, BH = 1 with BL = 0 gives 10h: green, red and brown, still bright.
      if (r.bh() == 0) colour_select_ = static_cast<std::uint8_t>((colour_select_ & 0xE0) | (r.bl() & 0x1F));
      else colour_select_ = static_cast<std::uint8_t>((colour_select_ & 0xDF) | ((r.bl() & 1) << 5));
      memory_.SetBda8(bda::kPaletteControl, colour_select_);
      return;
    case 0x0C:
    case 0x0D: {
      if (!(mode_control_ & kGraphics)) return;
      const bool two = mode_control_ & kHighResGraphics;
      const int width = two ? 640 : 320;
      // Keeps the offset below inside the 16K; an off-screen read leaves AL as it was.
      if (r.cx >= width || r.dx >= 200) return;
      // Even rows start at 0 and odd rows at 2000h. In 320 mode x = 5, y = 3 gives 80 + 2000h + 1
      // with shift 4, so the pixel is in bits 5-4.
      std::uint32_t offset = (r.dx >> 1) * 80u + (r.dx & 1) * 0x2000u + (two ? r.cx / 8u : r.cx / 4u);
      int shift = two ? 7 - (r.cx & 7) : 6 - 2 * (r.cx & 3);
      std::uint8_t field = static_cast<std::uint8_t>((two ? 1 : 3) << shift);
      std::uint8_t& cell = memory16k_[offset];
      if (r.ah() == 0x0D) {
        r.set_al(static_cast<std::uint8_t>((cell & field) >> shift));
        return;
      }
      std::uint8_t bits = static_cast<std::uint8_t>(((r.al() & (two ? 1 : 3)) << shift));
      // AL bit 7 asks for XOR, so drawing the same pixel twice restores it.
      cell = (r.al() & 0x80) ? static_cast<std::uint8_t>(cell ^ bits) : static_cast<std::uint8_t>((cell & ~field) | bits);
      return;
    }
    case 0x1A:
      // The PGC's BIOS knows the display combination call; a CGA's does not.
      if (professional_ && r.al() == 0x00) {
        r.set_al(0x1A);
        r.set_bl(0x06);
        r.set_bh(0x00);
      }
      return;
    default:
      TextServices(r);
      return;
  }
}

// The black-and-white bit wins over the palette bit. Intensity adds 8 to colours 1 to 3 but not to
// the background, which has its own four bits.
void Cga::ColoursOf320(int (&colours)[4]) const {
  const int intensity = (colour_select_ & 0x10) ? 8 : 0;
  colours[0] = colour_select_ & 0x0F;
  if (mode_control_ & kBlackAndWhite) {  // on an RGB monitor: cyan, red, white
    colours[1] = 3 + intensity;
    colours[2] = 4 + intensity;
    colours[3] = 7 + intensity;
  } else if (colour_select_ & 0x20) {  // cyan, magenta, white
    colours[1] = 3 + intensity;
    colours[2] = 5 + intensity;
    colours[3] = 7 + intensity;
  } else {  // green, red, brown
    colours[1] = 2 + intensity;
    colours[2] = 4 + intensity;
    colours[3] = 6 + intensity;
  }
}

MonitorPicture Cga::Render() const {
  const bool video_on = mode_control_ & kVideoEnable;
  if (!(mode_control_ & kGraphics)) {
    const int columns = (mode_control_ & kHighResText) ? 80 : 40;
    return RenderText(memory16k_.data(), 0x3FFF, memory_.Bda16(bda::kPageStart), columns, 25, 8, 8,
                      (mode_control_ & kBlink) != 0, [video_on](int c, std::uint8_t* out) {
                        if (video_on) PutCga(c, out);
                        else out[0] = out[1] = out[2] = 0;
                      });
  }
  MonitorPicture picture;
  const bool two = mode_control_ & kHighResGraphics;
  picture.width = two ? 640 : 320;
  picture.height = 200;
  picture.graphics = true;
  picture.rgb.assign(static_cast<std::size_t>(picture.width) * 200 * 3, 0);
  if (!video_on) return picture;
  // In 640 mode entry 0 stays black and entry 1 is the selected foreground.
  std::uint8_t lookup[4][3] = {};
  if (two) {
    PutCga(colour_select_ & 0x0F, lookup[1]);
  } else {
    int colours[4];
    ColoursOf320(colours);
    for (int i = 0; i < 4; ++i) PutCga(colours[i], lookup[i]);
  }
  std::uint8_t* out = picture.rgb.data();
  for (int y = 0; y < 200; ++y) {
    const std::uint32_t row = (y >> 1) * 80u + (y & 1) * 0x2000u;
    for (int x = 0; x < picture.width; ++x, out += 3) {
      std::uint8_t byte = memory16k_[row + (two ? x / 8u : x / 4u)];
      // The leftmost pixel sits in the highest bits: 1Bh is 00 01 10 11, giving 0, 1, 2, 3.
      int v = two ? (byte >> (7 - (x & 7))) & 1 : (byte >> (6 - 2 * (x & 3))) & 3;
      std::copy(lookup[v], lookup[v] + 3, out);
    }
  }
  return picture;
}

}  // namespace pc
