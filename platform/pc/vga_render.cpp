// The VGA model: what the monitor shows.

#include "platform/pc/vga.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/vga_registers.h"

namespace pc {

using namespace vga_registers;

namespace {

// Turns display memory and the colour registers into the picture on the monitor, without changing
// the adapter. Render first resolves the sixteen attribute values to RGB, then branches on the
// layout: text goes to RenderText, the CGA layouts are read dot by dot, and linear and planar
// memory pass through RenderNumbers. That method can also be used alone for a picture of colour
// numbers with their table.
void PutRgb(const Rgb6& c, std::uint8_t* rgb) {
  rgb[0] = Widen6(c.red);
  rgb[1] = Widen6(c.green);
  rgb[2] = Widen6(c.blue);
}

}  // namespace

void Vga::AttributeColour(std::uint8_t value, std::uint8_t* rgb) const {
  std::uint8_t palette = attribute_[value & 0x0F];
  // Palette value 08h gives AAh, 10h gives 55h and 18h gives FFh.
  if (IsEga() && mode_.mono) {
    // A monochrome display reads bit 3 as video and bit 4 as intensity.
    const std::uint8_t level = static_cast<std::uint8_t>(((palette & 0x08) ? 0xAA : 0) + ((palette & 0x10) ? 0x55 : 0));
    rgb[0] = rgb[1] = rgb[2] = level;
    return;
  }
  if (IsEga()) {
    // The same palette value means different colours by line count: 14h is light red in a 200-line
    // mode and brown otherwise.
    PutRgb(mode_.lines200 ? EgaColour200(palette) : EgaColour64(palette), rgb);
    return;
  }
  std::uint8_t index = palette & 0x3F;
  // With bit 7 set, colour select replaces DAC index bits 4-5; its bits 2-3 supply bits 6-7 either
  // way. Palette 3Ah with colour select 05h becomes 1Ah, then 5Ah.
  if (attribute_[kModeControl] & 0x80) {
    index = static_cast<std::uint8_t>((index & 0x0F) | ((attribute_[kColourSelect] & 0x03) << 4));
  }
  index = static_cast<std::uint8_t>(index | ((attribute_[kColourSelect] & 0x0C) << 4));
  PutRgb(dac_[index & pel_mask_], rgb);
}

void Vga::FillPaletteColours(std::uint8_t (&rgb)[16][3]) const {
  // A disabled plane is dropped before the palette lookup: with plane enable 07h, value 0Ch shows
  // the colour of 04h.
  for (int v = 0; v < 16; ++v) AttributeColour(static_cast<std::uint8_t>(v & attribute_[kPlaneEnable]), rgb[v]);
}

MonitorPicture Vga::Render() const {
  std::uint8_t colours[16][3];
  FillPaletteColours(colours);
  if (mode_.layout == Layout::kText) {
    const int cell_width = mode_.mono ? 9 : 8;
    return RenderText(text_.data(), 0xFFFF, memory_.Bda16(bda::kPageStart), mode_.columns, mode_.rows, cell_width,
                      mode_.char_height, (attribute_[kModeControl] & 0x08) != 0,
                      [&](int c, std::uint8_t* out) {
                        std::copy(colours[c & 15], colours[c & 15] + 3, out);
                      });
  }
  MonitorPicture picture;
  picture.width = mode_.width;
  picture.height = mode_.height;
  picture.graphics = true;
  // The new bytes are zero, so a layout the switch does not handle comes out black.
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  std::uint8_t* out = picture.rgb.data();
  switch (mode_.layout) {
    case Layout::kLinear256:
    case Layout::kPlanar: {
      // The colour numbers, then their colours: one rule for both.
      NumberedPicture numbered;
      RenderNumbers(&numbered);
      for (std::uint8_t number : numbered.numbers) {
        std::memcpy(out, numbered.colours[number].data(), 3);
        out += 3;
      }
      break;
    }
    case Layout::kCga4:
    case Layout::kCga2:
      for (int y = 0; y < picture.height; ++y) {
        // ReadDot's result indexes sixteen colours unmasked, so it must stay below 16.
        for (int x = 0; x < picture.width; ++x, out += 3) std::memcpy(out, colours[ReadDot(x, y)], 3);
      }
      break;
    default:
      break;
  }
  return picture;
}

bool Vga::RenderNumbers(NumberedPicture* picture) const {
  // Other layouts are refused before the caller's picture is touched.
  if (mode_.layout != Layout::kLinear256 && mode_.layout != Layout::kPlanar) return false;
  picture->width = mode_.width;
  picture->height = mode_.height;
  picture->numbers.resize(static_cast<std::size_t>(picture->width) * picture->height);
  std::uint8_t* out = picture->numbers.data();
  if (mode_.layout == Layout::kLinear256) {
    // The pel mask is applied to the table, so the numbers stay the raw memory bytes.
    for (int i = 0; i < 256; ++i) PutRgb(dac_[i & pel_mask_], picture->colours[i].data());
    const auto count = static_cast<std::uint32_t>(picture->numbers.size());
    for (std::uint32_t i = 0; i < count; ++i) out[i] = linear_[i & linear_mask_];
    return true;
  }
  std::uint8_t colours[16][3];
  FillPaletteColours(colours);
  // Planar numbers stop at 15; repeating the sixteen colours leaves no table entry unset.
  for (int v = 0; v < 256; ++v) std::memcpy(picture->colours[v].data(), colours[v & 15], 3);
  const std::uint32_t stride = mode_.BytesPerRow();
  for (int y = 0; y < picture->height; ++y) {
    for (int x = 0; x < picture->width; x += 8) {
      std::uint32_t cell = planes_[(y * stride + x / 8u) & kPlaneMask];
      // Bit 7 is the leftmost pixel, and plane p's bit lands in bit p of the number: for plane 1,
      // cell bit 15 shifted by 14 reaches bit 1. The width test cuts a last partial byte, so at
      // width 12 the second byte gives four pixels and the next row starts in the right place.
      for (int bit = 7; bit >= 0 && x + 7 - bit < picture->width; --bit) {
        *out++ = static_cast<std::uint8_t>(((cell >> bit) & 1) | ((cell >> (bit + 7)) & 2) |
                                           ((cell >> (bit + 14)) & 4) | ((cell >> (bit + 21)) & 8));
      }
    }
  }
  return true;
}

}  // namespace pc
