// The VGA model: video memory as the CPU sees it (planes with their latches
// and write modes, packed 256-colour memory, text memory).

#include "platform/pc/vga.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/vga_registers.h"

namespace pc {

using namespace vga_registers;

bool Vga::Decode(std::uint32_t address, std::uint32_t& offset) const {
  switch ((graphics_[kMiscellaneous] >> 2) & 3) {
    case 0:
      if (address < 0xA0000 || address >= 0xC0000) return false;
      offset = address - 0xA0000;
      return true;
    case 1:
      if (address < 0xA0000 || address >= 0xB0000) return false;
      offset = address - 0xA0000;
      return true;
    case 2:
      if (address < 0xB0000 || address >= 0xB8000) return false;
      offset = address - 0xB0000;
      return true;
    default:
      if (address < 0xB8000 || address >= 0xC0000) return false;
      offset = address - 0xB8000;
      return true;
  }
}

std::uint8_t Vga::ReadPlanar(std::uint32_t offset) {
  latch_ = planes_[offset & kPlaneMask];
  if (graphics_[kGraphicsMode] & 0x08) {  // read mode 1: colour compare
    std::uint32_t difference = (latch_ ^ Expand(graphics_[kColourCompare] & 0x0F)) & Expand(graphics_[kColourDontCare] & 0x0F);
    std::uint8_t any = static_cast<std::uint8_t>(difference | (difference >> 8) | (difference >> 16) | (difference >> 24));
    return static_cast<std::uint8_t>(~any);
  }
  return static_cast<std::uint8_t>(latch_ >> (8 * (graphics_[kReadMapSelect] & 3)));
}

void Vga::WritePlanar(std::uint32_t offset, std::uint8_t value) {
  const std::uint8_t write_mode = graphics_[kGraphicsMode] & 3;
  const std::uint8_t rotate = graphics_[kDataRotate] & 7;
  std::uint8_t function = (graphics_[kDataRotate] >> 3) & 3;
  std::uint32_t mask = graphics_[kBitMask] * 0x01010101u;
  std::uint32_t data = 0;
  switch (write_mode) {
    case 0: {
      data = RotateRight(value, rotate) * 0x01010101u;
      std::uint32_t enable = Expand(graphics_[kEnableSetReset] & 0x0F);
      data = (data & ~enable) | (Expand(graphics_[kSetReset] & 0x0F) & enable);
      break;
    }
    case 1:  // the latches as they are
      data = latch_;
      function = 0;
      mask = 0xFFFFFFFFu;
      break;
    case 2:
      data = Expand(value & 0x0F);
      break;
    default:  // write mode 3
      mask = (RotateRight(value, rotate) & graphics_[kBitMask]) * 0x01010101u;
      data = Expand(graphics_[kSetReset] & 0x0F);
      break;
  }
  switch (function) {
    case 1: data &= latch_; break;
    case 2: data |= latch_; break;
    case 3: data ^= latch_; break;
    default: break;
  }
  data = (data & mask) | (latch_ & ~mask);
  const std::uint32_t planes = Expand(sequencer_[kMapMask] & 0x0F);
  std::uint32_t& cell = planes_[offset & kPlaneMask];
  cell = (cell & ~planes) | (data & planes);
}

bool Vga::Read8(std::uint32_t address, std::uint8_t& value) {
  std::uint32_t offset;
  if (!Decode(address, offset)) return false;
  switch (mode_.layout) {
    case Layout::kPlanar:
      value = ReadPlanar(offset + read_base_);
      return true;
    case Layout::kLinear256:
      value = linear_[(offset + read_base_) & linear_mask_];
      return true;
    default:
      value = text_[(offset + read_base_) & 0xFFFF];
      return true;
  }
}

bool Vga::Write8(std::uint32_t address, std::uint8_t value) {
  std::uint32_t offset;
  if (!Decode(address, offset)) return false;
  switch (mode_.layout) {
    case Layout::kPlanar:
      WritePlanar(offset + write_base_, value);
      return true;
    case Layout::kLinear256:
      linear_[(offset + write_base_) & linear_mask_] = value;
      return true;
    default:
      text_[(offset + write_base_) & 0xFFFF] = value;
      return true;
  }
}

bool Vga::WriteBlock(std::uint32_t address, const std::uint8_t* bytes, std::size_t count) {
  if (mode_.layout != Layout::kLinear256) return false;
  std::uint32_t offset;
  if (!Decode(address, offset) || !Decode(static_cast<std::uint32_t>(address + count - 1), offset)) return false;
  Decode(address, offset);
  std::uint32_t start = (offset + write_base_) & linear_mask_;
  if (start + count > linear_.size()) return false;
  std::memcpy(&linear_[start], bytes, count);
  return true;
}

bool Vga::FillBlock(std::uint32_t address, std::uint8_t value, std::size_t count) {
  if (mode_.layout != Layout::kLinear256) return false;
  std::uint32_t offset;
  if (!Decode(address, offset) || !Decode(static_cast<std::uint32_t>(address + count - 1), offset)) return false;
  Decode(address, offset);
  std::uint32_t start = (offset + write_base_) & linear_mask_;
  if (start + count > linear_.size()) return false;
  std::memset(&linear_[start], value, count);
  return true;
}

bool Vga::CurrentTextPage(TextPage& page) {
  if (mode_.layout != Layout::kText) return false;
  page.memory = text_.data();
  page.mask = 0xFFFF;
  page.columns = mode_.columns;
  page.rows = mode_.rows;
  return true;
}

}  // namespace pc
