// The VGA model: the video BIOS services.

#include "platform/pc/vga.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/vga_registers.h"

namespace pc {

using namespace vga_registers;

// INT 10h AH=0Ch. Changes the pixel in video memory itself, without the latches, the write mode or
// the bank bases. Points outside the mode are ignored, which also keeps the CGA offsets inside
// text_, and text modes are left alone.
void Vga::WriteDot(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
  if (x >= mode_.width || y >= mode_.height) return;
  // Bit 7 asks for exclusive or in the planar and CGA layouts. In the 256-colour layout it belongs
  // to the colour, and the pixel is simply stored.
  const bool exclusive_or = colour & 0x80;
  switch (mode_.layout) {
    case Layout::kPlanar: {
      std::uint32_t offset = y * mode_.BytesPerRow() + x / 8u;
      // One pixel bit repeated in the byte of each plane: x = 10 gives 80h >> 2 = 20h, hence
      // 20202020h. Colour 5 has bits 0 and 2 set, so value becomes 00200020h.
      std::uint32_t bit = (0x80u >> (x & 7)) * 0x01010101u;
      std::uint32_t value = Expand(colour & 0x0F) & bit;
      // Without this mark the next mode set could leave the dot in memory.
      PlanesWritten(offset & kPlaneMask);
      std::uint32_t& cell = planes_[offset & kPlaneMask];
      cell = exclusive_or ? (cell ^ value) : ((cell & ~bit) | value);
      break;
    }
    case Layout::kLinear256:
      // The mark is an exclusive end, hence the + 1.
      LinearWritten(((y * static_cast<std::uint32_t>(mode_.width) + x) & linear_mask_) + 1);
      linear_[(y * static_cast<std::uint32_t>(mode_.width) + x) & linear_mask_] = colour;
      break;
    case Layout::kCga4:
    case Layout::kCga2: {
      const bool four = mode_.layout == Layout::kCga4;
      // Even rows start at 0 and odd rows at 2000h, with 80 bytes to a row. In four colours the
      // point (10, 3) lies at 80 + 8192 + 2 = 8274, with shift 6 - 2 x 2 = 2 and field 0Ch.
      std::uint32_t offset = (y >> 1) * 80u + (y & 1) * 0x2000u + (four ? x / 4u : x / 8u);
      int shift = four ? 6 - 2 * (x & 3) : 7 - (x & 7);
      std::uint8_t bits = static_cast<std::uint8_t>((colour & (four ? 3 : 1)) << shift);
      std::uint8_t field = static_cast<std::uint8_t>((four ? 3 : 1) << shift);
      // Makes the next clearing mode set refill this memory instead of taking it as still blank.
      text_memory_ = TextMemory::kWritten;
      std::uint8_t& cell = text_[offset];
      cell = exclusive_or ? static_cast<std::uint8_t>(cell ^ bits) : static_cast<std::uint8_t>((cell & ~field) | bits);
      break;
    }
    default:
      break;
  }
}

// The inverse of WriteDot, with the same offsets and shifts. Points outside the mode read as 0,
// and so do text modes.
std::uint8_t Vga::ReadDot(std::uint16_t x, std::uint16_t y) const {
  if (x >= mode_.width || y >= mode_.height) return 0;
  switch (mode_.layout) {
    case Layout::kPlanar: {
      std::uint32_t cell = planes_[(y * mode_.BytesPerRow() + x / 8u) & kPlaneMask];
      int shift = 7 - (x & 7);
      std::uint8_t v = 0;
      // Bit p of the result comes from plane p, whose byte starts at bit 8 x p of the cell.
      for (int p = 0; p < 4; ++p) v |= static_cast<std::uint8_t>(((cell >> (8 * p + shift)) & 1) << p);
      return v;
    }
    case Layout::kLinear256:
      return linear_[(y * static_cast<std::uint32_t>(mode_.width) + x) & linear_mask_];
    case Layout::kCga4:
    case Layout::kCga2: {
      const bool four = mode_.layout == Layout::kCga4;
      std::uint32_t offset = (y >> 1) * 80u + (y & 1) * 0x2000u + (four ? x / 4u : x / 8u);
      int shift = four ? 6 - 2 * (x & 3) : 7 - (x & 7);
      return static_cast<std::uint8_t>((text_[offset] >> shift) & (four ? 3 : 1));
    }
    default:
      return 0;
  }
}

void Vga::VideoBios(Registers& r) {
  // The chip is asked first and ends the call by returning true, so it can replace standard
  // services as well as add its own.
  if (chip_ && chip_->Bios(*this, r)) return;
  switch (r.ah()) {
    case 0x00: {
      // Bit 7 of AL is the request to keep memory and not part of the number: 93h sets mode 13h
      // without clearing.
      const std::uint8_t number = r.al() & 0x7F;
      std::optional<VideoMode> mode = StandardMode(number);
      // The family's own modes win over a chip mode of the same number.
      if (!mode && chip_) mode = chip_->ExtendedMode(number);
      if (!mode) return;  // an unknown mode leaves the current one
      SetMode(*mode, (r.al() & 0x80) != 0);
      return;
    }
    case 0x0C:
      WriteDot(r.cx, r.dx, r.al());
      return;
    case 0x0D:
      r.set_al(ReadDot(r.cx, r.dx));
      return;
    case 0x10:
      PaletteServices(r);
      return;
    case 0x11:
      FontServices(r);
      return;
    case 0x12:
      // BL comes in as the subfunction and goes out as the memory size, so the test has to precede
      // the writes. On an MCGA it stays 10h, by which a caller can tell that there is no EGA
      // information.
      if (r.bl() == 0x10 && family_ != VgaFamily::kMcga) {  // EGA information
        r.set_bh(mono_monitor_ ? 0x01 : 0x00);
        r.set_bl(0x03);  // 256K
        r.set_ch(0x00);
        r.set_cl(memory_.Bda8(bda::kEgaSwitches) & 0x0F);
      }
      return;
    case 0x1A:
      // AL stays as it was, so a program that looks for 1Ah there finds no VGA.
      if (family_ == VgaFamily::kEga) return;
      if (r.al() == 0x00) {
        r.set_al(0x1A);
        r.set_bl(family_ == VgaFamily::kMcga ? 0x0C : 0x08);
        r.set_bh(0x00);
      } else if (r.al() == 0x01) {
        // Acknowledged without storing the display code that was passed in.
        r.set_al(0x1A);
      }
      return;
    default:
      TextServices(r);
      return;
  }
}

// INT 10h AH=10h in two stages: subfunctions 00h to 03h work on each family, the others are
// reached on a VGA or MCGA. Block transfers stop at the first entry that does not fit the caller's
// buffer and keep what was already copied.
void Vga::PaletteServices(Registers& r) {
  const bool ega = IsEga();
  auto buffer_byte = [&](std::size_t at) -> std::uint8_t* {
    return (r.buffer && at < r.buffer_size) ? &r.buffer[at] : nullptr;
  };
  // The red, green and blue bytes of the i-th DAC entry in the caller's
  // buffer (at ES:DX), when all three lie inside it.
  auto buffer_colour = [&](int i) -> std::uint8_t* {
    std::size_t at = static_cast<std::size_t>(r.dx) + 3u * i;
    // Testing the third byte is enough, since the other two lie below it: DX = 10h and i = 2 give
    // bytes 22 to 24.
    return buffer_byte(at + 2) != nullptr ? &r.buffer[at] : nullptr;
  };
  switch (r.al()) {
    case 0x00:
      // Palette entries 0 to 15 hold six bits; registers 10h to 14h take the whole byte, and
      // higher numbers are ignored.
      if (r.bl() < 16) attribute_[r.bl()] = r.bh() & 0x3F;
      else if (r.bl() < kAttributeCount) attribute_[r.bl()] = r.bh();
      return;
    case 0x01:
      attribute_[kOverscan] = r.bh();
      return;
    case 0x02:
      for (int i = 0; i < 17; ++i) {
        std::uint8_t* byte = buffer_byte(static_cast<std::size_t>(r.dx) + i);
        if (!byte) break;
        // The 17th byte is the border colour, which goes to its own register and not to index 16.
        if (i < 16) attribute_[i] = *byte & 0x3F;
        else attribute_[kOverscan] = *byte;
      }
      return;
    case 0x03:
      // Replaces bit 3 alone, the choice between blinking and bright backgrounds, and keeps the
      // other mode bits.
      attribute_[kModeControl] = static_cast<std::uint8_t>((attribute_[kModeControl] & ~0x08) | ((r.bl() & 1) << 3));
      return;
    default:
      break;
  }
  if (ega) return;  // the rest is VGA only
  switch (r.al()) {
    case 0x07:
      if (r.bl() < kAttributeCount) r.set_bh(attribute_[r.bl()]);
      return;
    case 0x08:
      r.set_bh(attribute_[kOverscan]);
      return;
    case 0x09:
      for (int i = 0; i < 17; ++i) {
        std::uint8_t* byte = buffer_byte(static_cast<std::size_t>(r.dx) + i);
        if (!byte) break;
        *byte = i < 16 ? attribute_[i] : attribute_[kOverscan];
      }
      return;
    case 0x10:
      dac_[r.bx & 0xFF] = {static_cast<std::uint8_t>(r.dh() & 0x3F), static_cast<std::uint8_t>(r.ch() & 0x3F),
                           static_cast<std::uint8_t>(r.cl() & 0x3F)};
      return;
    case 0x12:
      for (int i = 0; i < r.cx; ++i) {
        const std::uint8_t* rgb = buffer_colour(i);
        if (!rgb) break;
        // The index wraps from 255 to 0, and the components are cut to the DAC's six bits.
        dac_[(r.bx + i) & 0xFF] = {static_cast<std::uint8_t>(rgb[0] & 0x3F), static_cast<std::uint8_t>(rgb[1] & 0x3F),
                                   static_cast<std::uint8_t>(rgb[2] & 0x3F)};
      }
      return;
    case 0x15: {
      const Rgb6& c = dac_[r.bx & 0xFF];
      r.set_dh(c.red);
      r.set_ch(c.green);
      r.set_cl(c.blue);
      return;
    }
    case 0x17:
      for (int i = 0; i < r.cx; ++i) {
        std::uint8_t* rgb = buffer_colour(i);
        if (!rgb) break;
        const Rgb6& c = dac_[(r.bx + i) & 0xFF];
        rgb[0] = c.red;
        rgb[1] = c.green;
        rgb[2] = c.blue;
      }
      return;
    default:
      return;
  }
}

// INT 10h AH=11h. Takes the cell height from the subfunction and refits the number of rows to it;
// no glyphs are copied, and the text in memory stays as it is.
void Vga::FontServices(Registers& r) {
  const std::uint16_t text_lines = IsEga() ? 350 : 400;
  std::uint8_t height = 0;
  switch (r.al()) {
    case 0x01: case 0x11: height = 14; break;
    case 0x02: case 0x12: height = 8; break;
    case 0x04: case 0x14: height = IsEga() ? 14 : 16; break;
    case 0x30:
      // A query, answered before the layout test and so in graphics modes too.
      r.cx = memory_.Bda16(bda::kCharHeight);
      r.set_dl(memory_.Bda8(bda::kRowsMinusOne));
      return;
    default:
      return;
  }
  if (mode_.layout != Layout::kText) return;
  NotifyModeChange();
  mode_.char_height = height;
  // Rounds down: 400 / 8 = 50 rows, 400 / 14 = 28 with eight lines left over, and 350 / 8 = 43 on
  // an EGA.
  mode_.rows = static_cast<std::uint8_t>(text_lines / height);
  memory_.SetBda8(bda::kRowsMinusOne, static_cast<std::uint8_t>(mode_.rows - 1));
  memory_.SetBda16(bda::kCharHeight, height);
  memory_.SetBda16(bda::kPageSize, static_cast<std::uint16_t>(((mode_.columns * mode_.rows * 2) + 0xFF) & ~0xFF));
  // The register holds the number of the last scan line counted from 0, so a cell of 16 lines is
  // stored as 15.
  crtc_[0x09] = static_cast<std::uint8_t>(height - 1);
}

}  // namespace pc
