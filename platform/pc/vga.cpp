#include "platform/pc/vga.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

// Graphics controller registers.
constexpr std::uint8_t kSetReset = 0x00, kEnableSetReset = 0x01, kColourCompare = 0x02, kDataRotate = 0x03,
                       kReadMapSelect = 0x04, kGraphicsMode = 0x05, kMiscellaneous = 0x06, kColourDontCare = 0x07,
                       kBitMask = 0x08;
constexpr std::uint8_t kStandardGraphicsCount = 9;
// Sequencer registers.
constexpr std::uint8_t kMapMask = 0x02, kMemoryMode = 0x04;
constexpr std::uint8_t kStandardSequencerCount = 5;
// Attribute controller registers.
constexpr std::uint8_t kModeControl = 0x10, kOverscan = 0x11, kPlaneEnable = 0x12, kColourSelect = 0x14;

// Bit p of `nibble` spread to a whole byte p (plane p).
constexpr std::uint32_t Expand(std::uint8_t nibble) {
  return ((nibble & 1) ? 0x000000FFu : 0) | ((nibble & 2) ? 0x0000FF00u : 0) | ((nibble & 4) ? 0x00FF0000u : 0) |
         ((nibble & 8) ? 0xFF000000u : 0);
}

constexpr std::uint8_t RotateRight(std::uint8_t v, int count) {
  return static_cast<std::uint8_t>((v >> count) | (v << ((8 - count) & 7)));
}

void PutRgb(const Rgb6& c, std::uint8_t* rgb) {
  rgb[0] = Widen6(c.red);
  rgb[1] = Widen6(c.green);
  rgb[2] = Widen6(c.blue);
}

VideoMode Make(std::uint16_t number, Layout layout, std::uint16_t width, std::uint16_t height,
               std::uint8_t columns, std::uint8_t rows, std::uint8_t char_height, bool mono, bool lines200) {
  VideoMode mode;
  mode.number = number;
  mode.layout = layout;
  mode.width = width;
  mode.height = height;
  mode.columns = columns;
  mode.rows = rows;
  mode.char_height = char_height;
  mode.mono = mono;
  mode.lines200 = lines200;
  return mode;
}

}  // namespace

Vga::Vga(SystemMemory& memory, VgaFamily family, bool mono_monitor, std::unique_ptr<SvgaChip> chip)
    : DisplayAdapter(memory),
      family_(family),
      mono_monitor_(mono_monitor),
      chip_(std::move(chip)),
      planes_(kPlaneBytes, 0),
      text_(0x10000, 0) {
  std::uint32_t bytes = chip_ ? chip_->MemoryBytes() : (1u << 18);
  linear_.assign(bytes, 0);
  linear_mask_ = bytes - 1;
  // The video BIOS ROM: signature, size in 512-byte blocks, maker.
  if (family_ != VgaFamily::kMcga) {
    const std::uint8_t header[3] = {0x55, 0xAA, 0x40};
    memory_.PutRom(0, header, 3);
    memory_.PutRom(0x1E, "IBM", 3);
  }
  if (chip_) chip_->PrepareRom(memory_);
  memory_.SetBda8(bda::kEgaSwitches, mono_monitor_ ? 0x0B : 0x09);
  SetMode(*StandardMode(mono_monitor_ ? 0x07 : 0x03), false);
}

Vga::~Vga() = default;

// On an EGA with a monochrome display the colour modes are still set: a real
// monochrome monitor could not show them, the model shows what the card
// puts out, as a colour display would.
std::optional<VideoMode> Vga::StandardMode(std::uint8_t number) const {
  const bool ega = family_ == VgaFamily::kEga, mcga = family_ == VgaFamily::kMcga;
  const std::uint16_t text_lines = ega ? 350 : 400;
  const std::uint8_t cell = ega ? 14 : 16;
  switch (number) {
    case 0x00:
    case 0x01:
      return Make(number, Layout::kText, 320, text_lines, 40, 25, cell, false, false);
    case 0x02:
    case 0x03:
      return Make(number, Layout::kText, 640, text_lines, 80, 25, cell, false, false);
    case 0x04:
    case 0x05:
      return Make(number, Layout::kCga4, 320, 200, 40, 25, 8, false, true);
    case 0x06:
      return Make(number, Layout::kCga2, 640, 200, 80, 25, 8, false, true);
    case 0x07:
      if (mcga) return std::nullopt;
      return Make(number, Layout::kText, 720, text_lines, 80, 25, cell, true, false);
    case 0x0D:
      if (mcga) return std::nullopt;
      return Make(number, Layout::kPlanar, 320, 200, 40, 25, 8, false, true);
    case 0x0E:
      if (mcga) return std::nullopt;
      return Make(number, Layout::kPlanar, 640, 200, 80, 25, 8, false, true);
    case 0x0F:
      if (mcga) return std::nullopt;
      return Make(number, Layout::kPlanar, 640, 350, 80, 25, 14, true, false);
    case 0x10:
      if (mcga) return std::nullopt;
      return Make(number, Layout::kPlanar, 640, 350, 80, 25, 14, false, false);
    case 0x11:
      if (ega) return std::nullopt;
      return Make(number, Layout::kPlanar, 640, 480, 80, 30, 16, false, false);
    case 0x12:
      // The EGA BIOS has no mode 12h. The viewer sets it on an EGA for
      // pictures of more than 350 rows, so this EGA behaves like the
      // multisync EGA clones that offered 640 x 480 in 16 colours.
      if (mcga) return std::nullopt;
      return Make(number, Layout::kPlanar, 640, 480, 80, 30, 16, false, false);
    case 0x13:
      if (ega) return std::nullopt;
      return Make(number, Layout::kLinear256, 320, 200, 40, 25, 8, false, true);
    default:
      return std::nullopt;
  }
}

void Vga::SetMode(const VideoMode& mode, bool keep_memory) {
  NotifyModeChange();
  mode_ = mode;
  LoadModeRegisters();
  if (!keep_memory) {
    std::fill(planes_.begin(), planes_.end(), 0u);
    std::fill(linear_.begin(), linear_.end(), std::uint8_t{0});
    for (std::size_t i = 0; i < text_.size(); i += 2) {
      text_[i] = ' ';
      text_[i + 1] = mode.layout == Layout::kText ? 0x07 : 0x00;
    }
    if (mode.layout != Layout::kText) std::fill(text_.begin(), text_.end(), std::uint8_t{0});
  }
  latch_ = 0;
  read_base_ = write_base_ = 0;

  memory_.SetBda8(bda::kVideoMode, static_cast<std::uint8_t>(mode.number));
  memory_.SetBda16(bda::kColumns, mode.columns);
  std::uint16_t page_size = mode.layout == Layout::kText
                                ? static_cast<std::uint16_t>(((mode.columns * mode.rows * 2) + 0xFF) & ~0xFF)
                                : static_cast<std::uint16_t>(std::min<std::uint32_t>(0xFFFF, mode.BytesPerRow() * mode.height));
  memory_.SetBda16(bda::kPageSize, page_size);
  memory_.SetBda16(bda::kPageStart, 0);
  for (int i = 0; i < 16; ++i) memory_.SetBda8(bda::kCursorPositions + i, 0);
  memory_.SetBda8(bda::kCursorShape, mode.mono ? 0x0C : 0x07);
  memory_.SetBda8(bda::kCursorShape + 1, mode.mono ? 0x0B : 0x06);
  memory_.SetBda8(bda::kActivePage, 0);
  memory_.SetBda16(bda::kCrtcPort, mode.mono ? 0x3B4 : 0x3D4);
  static constexpr std::uint8_t kModeControlCopy[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
  memory_.SetBda8(bda::kModeControl, mode.number < 8 ? kModeControlCopy[mode.number] : 0x29);
  memory_.SetBda8(bda::kPaletteControl, mode.number == 6 ? 0x3F : 0x30);
  memory_.SetBda8(bda::kRowsMinusOne, static_cast<std::uint8_t>(mode.rows - 1));
  memory_.SetBda16(bda::kCharHeight, mode.char_height);
  memory_.SetBda8(bda::kEgaFlags, static_cast<std::uint8_t>(0x60 | (mono_monitor_ ? 0x02 : 0x00)));
  if (family_ != VgaFamily::kEga) {
    memory_.SetBda8(bda::kVgaFlags, 0x51);
    memory_.SetBda8(bda::kDccIndex, family_ == VgaFamily::kMcga ? 0x0C : 0x08);
  }
  if (chip_) chip_->AfterModeSet(*this);
}

void Vga::LoadModeRegisters() {
  const VideoMode& m = mode_;
  misc_output_ = m.mono ? 0xE2 : 0xE3;
  sequencer_.fill(0);
  graphics_.fill(0);
  crtc_.fill(0);
  attribute_.fill(0);
  sequencer_[0] = 0x03;
  sequencer_[1] = m.mono || m.layout == Layout::kText ? 0x00 : 0x01;
  sequencer_[kMapMask] = m.layout == Layout::kText ? 0x03 : 0x0F;
  graphics_[kColourDontCare] = 0x0F;
  graphics_[kBitMask] = 0xFF;
  static constexpr std::uint8_t kEgaDefault[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                   0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  static constexpr std::uint8_t k200Line[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                                0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
  static constexpr std::uint8_t kCga4[16] = {0x00, 0x13, 0x15, 0x17, 0x02, 0x04, 0x06, 0x07,
                                             0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
  static constexpr std::uint8_t kMono[16] = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
                                             0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
  const DacTable256* dac = &Ega64Dac();
  attribute_[kPlaneEnable] = 0x0F;
  switch (m.layout) {
    case Layout::kText:
      sequencer_[kMemoryMode] = 0x02;
      graphics_[kGraphicsMode] = 0x10;
      graphics_[kMiscellaneous] = m.mono ? 0x0A : 0x0E;
      graphics_[kColourDontCare] = 0x00;
      std::copy(std::begin(m.mono ? kMono : kEgaDefault), std::end(m.mono ? kMono : kEgaDefault), attribute_.begin());
      attribute_[kModeControl] = m.mono ? 0x0E : 0x0C;
      attribute_[0x13] = m.mono ? 0x08 : 0x00;
      break;
    case Layout::kCga4:
      sequencer_[kMemoryMode] = 0x02;
      graphics_[kGraphicsMode] = 0x30;
      graphics_[kMiscellaneous] = 0x0F;
      std::copy(std::begin(kCga4), std::end(kCga4), attribute_.begin());
      attribute_[kModeControl] = 0x01;
      attribute_[kPlaneEnable] = 0x03;
      dac = &Cga64Dac();
      break;
    case Layout::kCga2:
      sequencer_[kMemoryMode] = 0x06;
      graphics_[kMiscellaneous] = 0x0D;
      attribute_[0] = 0x00;
      for (int i = 1; i < 16; ++i) attribute_[i] = 0x17;
      attribute_[kModeControl] = 0x01;
      attribute_[kPlaneEnable] = 0x01;
      dac = &Cga64Dac();
      break;
    case Layout::kPlanar:
      sequencer_[kMemoryMode] = 0x06;
      graphics_[kMiscellaneous] = 0x05;
      if (m.lines200) {
        std::copy(std::begin(k200Line), std::end(k200Line), attribute_.begin());
        dac = &Cga64Dac();
      } else if (m.number == 0x11) {
        for (int i = 1; i < 16; ++i) attribute_[i] = 0x3F;
        attribute_[kPlaneEnable] = 0x01;
      } else {
        std::copy(std::begin(kEgaDefault), std::end(kEgaDefault), attribute_.begin());
      }
      attribute_[kModeControl] = 0x01;
      break;
    case Layout::kLinear256:
      sequencer_[kMemoryMode] = 0x0E;
      graphics_[kGraphicsMode] = 0x40;
      graphics_[kMiscellaneous] = 0x05;
      for (int i = 0; i < 16; ++i) attribute_[i] = static_cast<std::uint8_t>(i);
      attribute_[kModeControl] = 0x41;
      dac = &Default256Dac();
      break;
  }
  if (m.mono) {  // the monochrome modes get a grey DAC: bit 3 video, bit 4 intensity
    static const DacTable256 kMonoDac = [] {
      DacTable256 table{};
      for (int i = 0; i < 256; ++i) {
        std::uint8_t level = static_cast<std::uint8_t>(((i & 0x08) ? 0x2A : 0) + ((i & 0x10) ? 0x15 : 0));
        table[i] = {level, level, level};
      }
      return table;
    }();
    dac = &kMonoDac;
  }
  crtc_[0x0A] = m.mono ? 0x0B : 0x0D;
  crtc_[0x0B] = m.mono ? 0x0C : 0x0E;
  crtc_[0x13] = static_cast<std::uint8_t>(m.BytesPerRow() / 2);
  std::copy(dac->begin(), dac->end(), dac_.begin());
  pel_mask_ = 0xFF;
  attribute_expects_data_ = false;
}

// ----- Ports -----

bool Vga::In8(std::uint16_t port, std::uint8_t& value) {
  if (chip_ && chip_->In8(*this, port, value)) return true;
  const bool ega = IsEga();
  const std::uint16_t crtc = CrtcBase();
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
      if (!attribute_expects_data_) {
        attribute_index_ = value & 0x3F;
      } else if ((attribute_index_ & 0x1F) < kAttributeCount) {
        std::uint8_t index = attribute_index_ & 0x1F;
        attribute_[index] = index < 16 ? (value & 0x3F) : value;
      }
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
      return true;
    case 0x3C6:
      if (ega) return false;
      pel_mask_ = value;
      return true;
    case 0x3C7:
      if (ega) return false;
      dac_read_index_ = value;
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
      if (graphics_index_ < kStandardGraphicsCount) graphics_[graphics_index_] = value;
      return true;
    default:
      return false;
  }
}

// ----- Memory -----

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

// ----- BIOS -----

void Vga::WriteDot(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
  if (x >= mode_.width || y >= mode_.height) return;
  const bool exclusive_or = colour & 0x80;
  switch (mode_.layout) {
    case Layout::kPlanar: {
      std::uint32_t offset = y * mode_.BytesPerRow() + x / 8u;
      std::uint32_t bit = (0x80u >> (x & 7)) * 0x01010101u;
      std::uint32_t value = Expand(colour & 0x0F) & bit;
      std::uint32_t& cell = planes_[offset & kPlaneMask];
      cell = exclusive_or ? (cell ^ value) : ((cell & ~bit) | value);
      break;
    }
    case Layout::kLinear256:
      linear_[(y * static_cast<std::uint32_t>(mode_.width) + x) & linear_mask_] = colour;
      break;
    case Layout::kCga4:
    case Layout::kCga2: {
      const bool four = mode_.layout == Layout::kCga4;
      std::uint32_t offset = (y >> 1) * 80u + (y & 1) * 0x2000u + (four ? x / 4u : x / 8u);
      int shift = four ? 6 - 2 * (x & 3) : 7 - (x & 7);
      std::uint8_t bits = static_cast<std::uint8_t>((colour & (four ? 3 : 1)) << shift);
      std::uint8_t field = static_cast<std::uint8_t>((four ? 3 : 1) << shift);
      std::uint8_t& cell = text_[offset];
      cell = exclusive_or ? static_cast<std::uint8_t>(cell ^ bits) : static_cast<std::uint8_t>((cell & ~field) | bits);
      break;
    }
    default:
      break;
  }
}

std::uint8_t Vga::ReadDot(std::uint16_t x, std::uint16_t y) const {
  if (x >= mode_.width || y >= mode_.height) return 0;
  switch (mode_.layout) {
    case Layout::kPlanar: {
      std::uint32_t cell = planes_[(y * mode_.BytesPerRow() + x / 8u) & kPlaneMask];
      int shift = 7 - (x & 7);
      std::uint8_t v = 0;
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
  if (chip_ && chip_->Bios(*this, r)) return;
  switch (r.ah()) {
    case 0x00: {
      const std::uint8_t number = r.al() & 0x7F;
      std::optional<VideoMode> mode = StandardMode(number);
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
      if (r.bl() == 0x10 && family_ != VgaFamily::kMcga) {  // EGA information
        r.set_bh(mono_monitor_ ? 0x01 : 0x00);
        r.set_bl(0x03);  // 256K
        r.set_ch(0x00);
        r.set_cl(memory_.Bda8(bda::kEgaSwitches) & 0x0F);
      }
      return;
    case 0x1A:
      if (family_ == VgaFamily::kEga) return;
      if (r.al() == 0x00) {
        r.set_al(0x1A);
        r.set_bl(family_ == VgaFamily::kMcga ? 0x0C : 0x08);
        r.set_bh(0x00);
      } else if (r.al() == 0x01) {
        r.set_al(0x1A);
      }
      return;
    default:
      TextServices(r);
      return;
  }
}

void Vga::PaletteServices(Registers& r) {
  const bool ega = IsEga();
  auto buffer_byte = [&](std::size_t at) -> std::uint8_t* {
    return (r.buffer && at < r.buffer_size) ? &r.buffer[at] : nullptr;
  };
  switch (r.al()) {
    case 0x00:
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
        if (i < 16) attribute_[i] = *byte & 0x3F;
        else attribute_[kOverscan] = *byte;
      }
      return;
    case 0x03:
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
        std::size_t at = static_cast<std::size_t>(r.dx) + 3u * i;
        std::uint8_t* red = buffer_byte(at);
        std::uint8_t* green = buffer_byte(at + 1);
        std::uint8_t* blue = buffer_byte(at + 2);
        if (!red || !green || !blue) break;
        dac_[(r.bx + i) & 0xFF] = {static_cast<std::uint8_t>(*red & 0x3F), static_cast<std::uint8_t>(*green & 0x3F),
                                   static_cast<std::uint8_t>(*blue & 0x3F)};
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
        std::size_t at = static_cast<std::size_t>(r.dx) + 3u * i;
        std::uint8_t* red = buffer_byte(at);
        std::uint8_t* green = buffer_byte(at + 1);
        std::uint8_t* blue = buffer_byte(at + 2);
        if (!red || !green || !blue) break;
        const Rgb6& c = dac_[(r.bx + i) & 0xFF];
        *red = c.red;
        *green = c.green;
        *blue = c.blue;
      }
      return;
    default:
      return;
  }
}

void Vga::FontServices(Registers& r) {
  const std::uint16_t text_lines = IsEga() ? 350 : 400;
  std::uint8_t height = 0;
  switch (r.al()) {
    case 0x01: case 0x11: height = 14; break;
    case 0x02: case 0x12: height = 8; break;
    case 0x04: case 0x14: height = IsEga() ? 14 : 16; break;
    case 0x30:
      r.cx = memory_.Bda16(bda::kCharHeight);
      r.set_dl(memory_.Bda8(bda::kRowsMinusOne));
      return;
    default:
      return;
  }
  if (mode_.layout != Layout::kText) return;
  NotifyModeChange();
  mode_.char_height = height;
  mode_.rows = static_cast<std::uint8_t>(text_lines / height);
  memory_.SetBda8(bda::kRowsMinusOne, static_cast<std::uint8_t>(mode_.rows - 1));
  memory_.SetBda16(bda::kCharHeight, height);
  memory_.SetBda16(bda::kPageSize, static_cast<std::uint16_t>(((mode_.columns * mode_.rows * 2) + 0xFF) & ~0xFF));
  crtc_[0x09] = static_cast<std::uint8_t>(height - 1);
}

// ----- Monitor -----

void Vga::AttributeColour(std::uint8_t value, std::uint8_t* rgb) const {
  std::uint8_t palette = attribute_[value & 0x0F];
  if (IsEga() && mode_.mono) {
    // A monochrome display reads bit 3 as video and bit 4 as intensity.
    const std::uint8_t level = static_cast<std::uint8_t>(((palette & 0x08) ? 0xAA : 0) + ((palette & 0x10) ? 0x55 : 0));
    rgb[0] = rgb[1] = rgb[2] = level;
    return;
  }
  if (IsEga()) {
    PutRgb(mode_.lines200 ? EgaColour200(palette) : EgaColour64(palette), rgb);
    return;
  }
  std::uint8_t index = palette & 0x3F;
  if (attribute_[kModeControl] & 0x80) {
    index = static_cast<std::uint8_t>((index & 0x0F) | ((attribute_[kColourSelect] & 0x03) << 4));
  }
  index = static_cast<std::uint8_t>(index | ((attribute_[kColourSelect] & 0x0C) << 4));
  PutRgb(dac_[index & pel_mask_], rgb);
}

void Vga::FillPaletteColours(std::uint8_t (&rgb)[16][3]) const {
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
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  std::uint8_t* out = picture.rgb.data();
  switch (mode_.layout) {
    case Layout::kLinear256: {
      std::uint8_t lookup[256][3];
      for (int i = 0; i < 256; ++i) PutRgb(dac_[i & pel_mask_], lookup[i]);
      const std::uint32_t count = static_cast<std::uint32_t>(picture.width) * picture.height;
      for (std::uint32_t i = 0; i < count; ++i, out += 3) std::memcpy(out, lookup[linear_[i & linear_mask_]], 3);
      break;
    }
    case Layout::kPlanar: {
      const std::uint32_t stride = mode_.BytesPerRow();
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; x += 8) {
          std::uint32_t cell = planes_[(y * stride + x / 8u) & kPlaneMask];
          for (int bit = 7; bit >= 0 && x + 7 - bit < picture.width; --bit, out += 3) {
            int v = ((cell >> bit) & 1) | ((cell >> (bit + 7)) & 2) | ((cell >> (bit + 14)) & 4) |
                    ((cell >> (bit + 21)) & 8);
            std::memcpy(out, colours[v], 3);
          }
        }
      }
      break;
    }
    case Layout::kCga4:
    case Layout::kCga2:
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x, out += 3) std::memcpy(out, colours[ReadDot(x, y)], 3);
      }
      break;
    default:
      break;
  }
  return picture;
}

}  // namespace pc
