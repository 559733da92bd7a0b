// The VGA model: its I/O ports (sequencer, graphics controller, CRT and
// attribute controllers, DAC, status).

#include "platform/pc/vga.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/vga_registers.h"

namespace pc {

using namespace vga_registers;

// Answers reads and takes writes on the adapter's I/O ports, with any installed chip offered each
// access first and the standard registers as the fallback. Most registers sit behind an index port
// and a data port, so the index must be written before the data. The CRTC and input status ports
// move with CrtcBase(), while the others are fixed. A false return means the port is not claimed.
// Some accesses change shared state: a status read resets the attribute flip-flop, DAC accesses
// step one component counter, and writes to the graphics registers or the map mask refresh
// write_path_.
bool Vga::In8(std::uint16_t port, std::uint8_t& value) {
  if (chip_ && chip_->In8(*this, port, value)) return true;
  const bool ega = IsEga();
  const std::uint16_t crtc = CrtcBase();
  // Bit 0 flips on each read and bit 3 is set for eight reads out of every sixteen, so a loop
  // polling for either level ends. Counts 7, 8 and 9 give 01h, 08h and 09h.
  if (port == crtc + 6) {  // input status 1: retrace bits toggle from read to read
    attribute_expects_data_ = false;
    ++status_reads_;
    value = static_cast<std::uint8_t>((status_reads_ & 1) | ((status_reads_ & 8) ? 0x08 : 0));
    return true;
  }
  if (port == crtc || port == crtc + 1) {
    if (port == crtc) {
      if (ega) return false;
      value = crtc_index_;
      return true;
    }
    if (chip_ && chip_->ReadRegister(*this, RegisterGroup::kCrtc, crtc_index_, value)) return true;
    if (ega && (crtc_index_ < 0x0C || crtc_index_ > 0x11)) return false;  // the EGA's CRTC is write-only
    value = crtc_index_ < crtc_.size() ? crtc_[crtc_index_] : 0x00;
    return true;
  }
  if (ega) {
    // The EGA's registers are write-only; only the input status ports answer.
    if (port == 0x3C2) {
      value = 0x10;
      return true;
    }
    return false;
  }
  switch (port) {
    case 0x3C0:
      value = attribute_index_;
      return true;
    case 0x3C1: {
      // The stored index has six bits, but only the low five number a register. Reading here
      // leaves the flip-flop alone.
      std::uint8_t index = attribute_index_ & 0x1F;
      value = index < kAttributeCount ? attribute_[index] : 0x00;
      return true;
    }
    case 0x3C2:
      value = 0x10;
      return true;
    case 0x3C3:
      value = 0x01;
      return true;
    case 0x3C4:
      value = sequencer_index_;
      return true;
    case 0x3C5:
      if (chip_ && chip_->ReadRegister(*this, RegisterGroup::kSequencer, sequencer_index_, value)) return true;
      value = sequencer_index_ < kStandardSequencerCount ? sequencer_[sequencer_index_] : 0x00;
      return true;
    case 0x3C6:
      value = pel_mask_;
      return true;
    case 0x3C7:
      value = dac_reading_ ? 0x03 : 0x00;
      return true;
    case 0x3C8:
      value = dac_write_index_;
      return true;
    case 0x3C9: {
      // Three reads deliver red, green and blue, then the index moves on, so a run of entries
      // needs its start index set only once.
      const Rgb6& c = dac_[dac_read_index_];
      value = dac_component_ == 0 ? c.red : dac_component_ == 1 ? c.green : c.blue;
      if (++dac_component_ == 3) {
        dac_component_ = 0;
        ++dac_read_index_;
      }
      return true;
    }
    case 0x3CA:
      value = 0x00;
      return true;
    case 0x3CC:
      value = misc_output_;
      return true;
    case 0x3CE:
      value = graphics_index_;
      return true;
    case 0x3CF:
      if (chip_ && chip_->ReadRegister(*this, RegisterGroup::kGraphics, graphics_index_, value)) return true;
      value = graphics_index_ < kStandardGraphicsCount ? graphics_[graphics_index_] : 0x00;
      return true;
    default:
      return false;
  }
}

void Vga::WriteGraphicsData(std::uint8_t value) {
  // The index port accepts any byte, so this check keeps an index such as F9h from reaching past
  // the array.
  if (graphics_index_ >= kStandardGraphicsCount) return;
  graphics_[graphics_index_] = value;
  // The bit mask feeds only its own two fields of the write path, so the rest need not be rebuilt.
  // Mask 10h becomes 10101010h, one copy per plane.
  if (graphics_index_ == kBitMask) {
    write_path_.SetBitMask(value);  // the register a planar writer changes per pixel
  } else {
    LoadWritePath();
  }
}

int Vga::Out16(std::uint16_t port, std::uint16_t value) {
  // The graphics controller's index and data at once, unless a chip watches
  // the ports.
  if (chip_ || port != 0x3CE) return DisplayAdapter::Out16(port, value);
  // The low byte is the index and the high byte the data: 1803h puts 18h into register 3, which
  // selects function 3 (XOR). The index stays selected for later accesses to 3CFh.
  graphics_index_ = value & 0xFF;
  WriteGraphicsData(static_cast<std::uint8_t>(value >> 8));
  return 2;
}

bool Vga::Out8(std::uint16_t port, std::uint8_t value) {
  if (chip_ && chip_->Out8(*this, port, value)) return true;
  const bool ega = IsEga();
  const std::uint16_t crtc = CrtcBase();
  if (port == crtc) {
    crtc_index_ = value;
    return true;
  }
  if (port == crtc + 1) {
    if (chip_ && chip_->WriteRegister(*this, RegisterGroup::kCrtc, crtc_index_, value)) return true;
    if (crtc_index_ < crtc_.size()) crtc_[crtc_index_] = value;
    return true;
  }
  if (port == crtc + 6) return true;  // feature control
  switch (port) {
    case 0x3C0:
      // One port takes index and data in turn. A program that does not know which is due reads
      // input status 1 first, which makes the next write an index.
      if (!attribute_expects_data_) {
        attribute_index_ = value & 0x3F;
      } else if ((attribute_index_ & 0x1F) < kAttributeCount) {
        std::uint8_t index = attribute_index_ & 0x1F;
        attribute_[index] = index < 16 ? (value & 0x3F) : value;
      }
      // The turn passes even when the register number is out of range and the data was dropped, so
      // index and data stay in step.
      attribute_expects_data_ = !attribute_expects_data_;
      return true;
    case 0x3C2:
      misc_output_ = value;
      return true;
    case 0x3C4:
      sequencer_index_ = value;
      return true;
    case 0x3C5:
      if (chip_ && chip_->WriteRegister(*this, RegisterGroup::kSequencer, sequencer_index_, value)) return true;
      if (sequencer_index_ < kStandardSequencerCount) sequencer_[sequencer_index_] = value;
      // The map mask is the one sequencer register the write path is built from. Without this
      // reload, planar writes would go on using the old plane selection.
      if (sequencer_index_ == kMapMask) LoadWritePath();
      return true;
    case 0x3C6:
      if (ega) return false;
      pel_mask_ = value;
      return true;
    case 0x3C7:
      if (ega) return false;
      dac_read_index_ = value;
      // Reads and writes share the component counter, so setting either index restarts at red and
      // abandons a half-finished triple.
      dac_component_ = 0;
      dac_reading_ = true;
      return true;
    case 0x3C8:
      if (ega) return false;
      dac_write_index_ = value;
      dac_component_ = 0;
      dac_reading_ = false;
      return true;
    case 0x3C9: {
      if (ega) return false;
      // Each component lands in the entry at once, so a picture rendered between two of the three
      // writes shows a mixed colour. Only six bits count: C0h stores 00h.
      Rgb6& c = dac_[dac_write_index_];
      std::uint8_t level = value & 0x3F;
      (dac_component_ == 0 ? c.red : dac_component_ == 1 ? c.green : c.blue) = level;
      if (++dac_component_ == 3) {
        dac_component_ = 0;
        ++dac_write_index_;
      }
      return true;
    }
    case 0x3CE:
      graphics_index_ = value;
      return true;
    case 0x3CF:
      if (chip_ && chip_->WriteRegister(*this, RegisterGroup::kGraphics, graphics_index_, value)) return true;
      WriteGraphicsData(value);
      return true;
    default:
      return false;
  }
}

}  // namespace pc
