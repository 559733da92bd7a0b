/*
 * Answers the INT 10h calls with AH=4Fh. PrepareRom places the name, mode list and window function
 * in the video ROM, and the information blocks built later point there. A mode must be both in the
 * fixed table, which gives its size and colours, and in the list passed to the constructor.
 * Setting one goes through Vga::SetMode, which calls back AfterModeSet, so the window and mode
 * number are reset before Bios records the new number.
 */
#include "platform/pc/vesa_bios.h"

#include <algorithm>

#include "platform/pc/vga.h"

namespace pc {

namespace {

struct VesaMode {
  std::uint16_t number, width, height;
  int colours;
};
constexpr VesaMode kModes[] = {{0x100, 640, 400, 256}, {0x101, 640, 480, 256}, {0x102, 800, 600, 16},
                               {0x103, 800, 600, 256}, {0x104, 1024, 768, 16}, {0x105, 1024, 768, 256}};

const VesaMode* Find(std::uint16_t number) {
  for (const auto& mode : kModes) {
    if (mode.number == number) return &mode;
  }
  return nullptr;
}

constexpr std::uint16_t kSuccess = 0x004F, kFailure = 0x014F;
constexpr char kOemName[] = "VGA with VESA BIOS";

// Writes `bytes` into the caller's buffer at ES:`offset`, as far as it reaches.
void Put(Registers& r, std::size_t offset, const std::uint8_t* bytes, std::size_t count) {
  if (!r.buffer) return;
  for (std::size_t i = 0; i < count && offset + i < r.buffer_size; ++i) r.buffer[offset + i] = bytes[i];
}

// Stores the low byte first whatever the host's byte order; `at` + 1 must lie inside the block.
void PutWord(std::uint8_t* block, std::size_t at, std::uint16_t value) {
  block[at] = value & 0xFF;
  block[at + 1] = value >> 8;
}

}  // namespace

VesaBios::VesaBios(std::vector<std::uint16_t> modes, int granularity_kb)
    : modes_(std::move(modes)), granularity_kb_(static_cast<std::uint16_t>(granularity_kb)) {}

bool VesaBios::Listed(std::uint16_t mode) const {
  return std::find(modes_.begin(), modes_.end(), mode) != modes_.end();
}

void VesaBios::PrepareRom(SystemMemory& memory) {
  // sizeof includes the terminating zero, which marks the end of the name for the caller.
  memory.PutRom(kOemNameOffset, kOemName, sizeof kOemName);
  std::vector<std::uint8_t> list;
  for (std::uint16_t mode : modes_) {
    list.push_back(mode & 0xFF);
    list.push_back(mode >> 8);
  }
  // FFFFh ends the list. With mode 103h alone the bytes are 03 01 FF FF.
  list.push_back(0xFF);
  list.push_back(0xFF);
  memory.PutRom(kModeListOffset, list.data(), list.size());
  const std::uint8_t far_return = 0xCB;  // the window function: RETF
  memory.PutRom(kWindowFunctionOffset, &far_return, 1);
}

void VesaBios::ApplyWindow(Vga& vga) const {
  // Position 4 with 16K granularity gives 4 * 16 * 1024 = 10000h. There is a single window, so
  // reads and writes share the base.
  const std::uint32_t base = static_cast<std::uint32_t>(window_position_) * granularity_kb_ * 1024u;
  vga.SetBanks(base, base);
}

bool VesaBios::Bios(Vga& vga, Registers& r) {
  // False means the call is not a VESA one. Every 4Fh call returns true, and AX tells success from
  // failure.
  if (r.ah() != 0x4F) return false;
  switch (r.al()) {
    case 0x00: {  // controller information
      std::uint8_t block[256] = {};
      std::copy_n("VESA", 4, block);
      PutWord(block, 0x04, 0x0102);
      PutWord(block, 0x06, kOemNameOffset);
      PutWord(block, 0x08, kVideoRomSegment);
      PutWord(block, 0x0E, kModeListOffset);
      PutWord(block, 0x10, kVideoRomSegment);
      // Counted in 64K blocks: 512K gives 8.
      PutWord(block, 0x12, static_cast<std::uint16_t>(MemoryBytes() >> 16));
      Put(r, r.di, block, sizeof block);
      r.ax = kSuccess;
      return true;
    }
    case 0x01: {  // mode information
      const VesaMode* mode = Find(r.cx & 0x1FF);
      if (!mode || !Listed(mode->number)) {
        r.ax = kFailure;
        return true;
      }
      const bool planar = mode->colours == 16;
      std::uint8_t block[256] = {};
      PutWord(block, 0x00, 0x001F);  // supported, extended information, BIOS output, colour, graphics
      block[0x02] = 0x07;            // window A exists, readable, writable
      block[0x03] = 0x00;            // no window B
      PutWord(block, 0x04, granularity_kb_);
      PutWord(block, 0x06, 64);
      PutWord(block, 0x08, 0xA000);
      PutWord(block, 0x0A, 0x0000);
      PutWord(block, 0x0C, kWindowFunctionOffset);
      PutWord(block, 0x0E, kVideoRomSegment);
      // Bytes per row: a planar byte covers eight pixels, so 800 pixels take 100 bytes, while a
      // 256-colour row takes one byte per pixel.
      PutWord(block, 0x10, static_cast<std::uint16_t>(planar ? mode->width / 8 : mode->width));
      PutWord(block, 0x12, mode->width);
      PutWord(block, 0x14, mode->height);
      block[0x16] = 8;
      block[0x17] = 16;
      block[0x18] = planar ? 4 : 1;
      block[0x19] = planar ? 4 : 8;
      block[0x1A] = 1;
      block[0x1B] = planar ? 3 : 4;
      block[0x1C] = 0;
      block[0x1D] = 0;
      block[0x1E] = 1;
      Put(r, r.di, block, sizeof block);
      r.ax = kSuccess;
      return true;
    }
    case 0x02: {  // set mode; bit 15 keeps video memory
      const std::uint16_t number = r.bx & 0x1FF;
      const bool keep = r.bx & 0x8000;
      if (number < 0x100) {
        // A copy, so register results of the standard call do not land in the caller's set. Mode
        // 13h with bit 15 set becomes AX=0093h.
        Registers standard = r;
        standard.ax = static_cast<std::uint16_t>(number | (keep ? 0x80 : 0));
        vga.VideoBios(standard);
        current_vesa_mode_ = 0;
        r.ax = kSuccess;
        return true;
      }
      const VesaMode* mode = Find(number);
      if (!mode || !Listed(number)) {
        r.ax = kFailure;
        return true;
      }
      VideoMode video = SvgaMode(number, mode->width, mode->height, mode->colours);
      vga.SetMode(video, keep);
      // Must follow SetMode, whose AfterModeSet call clears this field.
      current_vesa_mode_ = number;
      // The BIOS data area holds a byte; this BIOS keeps its internal number there.
      vga.system_memory().SetBda8(bda::kVideoMode, static_cast<std::uint8_t>(0x60 | (number & 0x0F)));
      r.ax = kSuccess;
      return true;
    }
    case 0x03:  // current mode
      // Zero means no VESA mode is active, and the standard number then comes from the BIOS data
      // area.
      r.bx = current_vesa_mode_ ? current_vesa_mode_ : vga.system_memory().Bda8(bda::kVideoMode);
      r.ax = kSuccess;
      return true;
    case 0x05:  // window control
      if (r.bl() != 0x00) {  // only window A
        r.ax = kFailure;
        return true;
      }
      if (r.bh() == 0x00) {
        window_position_ = r.dx;
        ApplyWindow(vga);
      } else if (r.bh() == 0x01) {
        r.dx = window_position_;
      } else {
        r.ax = kFailure;
        return true;
      }
      r.ax = kSuccess;
      return true;
    default:
      r.ax = kFailure;
      return true;
  }
}

// Runs inside Vga::SetMode, so a standard mode set also ends the VESA mode and returns the window
// to offset 0.
void VesaBios::AfterModeSet(Vga& vga) {
  window_position_ = 0;
  current_vesa_mode_ = 0;
  ApplyWindow(vga);
}

}  // namespace pc
