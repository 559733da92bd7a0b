#pragma once

// The PC's own memory outside the display adapter: conventional RAM (which
// holds the interrupt vectors and the BIOS data area) and the video BIOS ROM
// at C000h that the adapter fills with its signature.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc/zeroed_buffer.h"

namespace pc {

constexpr std::uint32_t kConventionalBytes = 0xA0000;  // 640K
constexpr std::uint32_t kVideoRomAddress = 0xC0000;
constexpr std::uint32_t kVideoRomBytes = 0x8000;        // 32K
constexpr std::uint16_t kVideoRomSegment = 0xC000;

// Offsets in the BIOS data area (segment 0040h).
namespace bda {
constexpr std::uint16_t kVideoMode = 0x49;
constexpr std::uint16_t kColumns = 0x4A;        // word
constexpr std::uint16_t kPageSize = 0x4C;       // word
constexpr std::uint16_t kPageStart = 0x4E;      // word
constexpr std::uint16_t kCursorPositions = 0x50;  // 8 words: column, row
constexpr std::uint16_t kCursorShape = 0x60;    // end line, start line
constexpr std::uint16_t kActivePage = 0x62;
constexpr std::uint16_t kCrtcPort = 0x63;       // word
constexpr std::uint16_t kModeControl = 0x65;    // copy of 3D8h/3B8h
constexpr std::uint16_t kPaletteControl = 0x66; // copy of 3D9h
constexpr std::uint16_t kRowsMinusOne = 0x84;
constexpr std::uint16_t kCharHeight = 0x85;     // word
constexpr std::uint16_t kEgaFlags = 0x87;
constexpr std::uint16_t kEgaSwitches = 0x88;
constexpr std::uint16_t kVgaFlags = 0x89;
constexpr std::uint16_t kDccIndex = 0x8A;
}  // namespace bda

class SystemMemory {
 public:
  SystemMemory() : ram_(kConventionalBytes), video_rom_(kVideoRomBytes, 0xFF) {}

  ZeroedBuffer<std::uint8_t>& ram() { return ram_; }
  const ZeroedBuffer<std::uint8_t>& ram() const { return ram_; }
  std::vector<std::uint8_t>& video_rom() { return video_rom_; }
  const std::vector<std::uint8_t>& video_rom() const { return video_rom_; }

  std::uint8_t Bda8(std::uint16_t offset) const { return ram_[0x400 + offset]; }
  std::uint16_t Bda16(std::uint16_t offset) const {
    return static_cast<std::uint16_t>(Bda8(offset) | (Bda8(offset + 1) << 8));
  }
  void SetBda8(std::uint16_t offset, std::uint8_t value) { ram_[0x400 + offset] = value; }
  void SetBda16(std::uint16_t offset, std::uint16_t value) {
    SetBda8(offset, value & 0xFF);
    SetBda8(offset + 1, value >> 8);
  }

  void SetVector(std::uint8_t number, std::uint16_t segment, std::uint16_t offset) {
    std::size_t at = number * 4u;
    ram_[at] = offset & 0xFF;
    ram_[at + 1] = offset >> 8;
    ram_[at + 2] = segment & 0xFF;
    ram_[at + 3] = segment >> 8;
  }
  std::uint16_t VectorOffset(std::uint8_t number) const {
    std::size_t at = number * 4u;
    return static_cast<std::uint16_t>(ram_[at] | (ram_[at + 1] << 8));
  }
  std::uint16_t VectorSegment(std::uint8_t number) const {
    std::size_t at = number * 4u + 2;
    return static_cast<std::uint16_t>(ram_[at] | (ram_[at + 1] << 8));
  }

  // Puts bytes into the video ROM at `offset` (bounded by the ROM's size).
  void PutRom(std::uint16_t offset, const void* bytes, std::size_t count) {
    const auto* source = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < count && offset + i < video_rom_.size(); ++i) video_rom_[offset + i] = source[i];
  }

 private:
  ZeroedBuffer<std::uint8_t> ram_;  // untouched pages cost nothing
  std::vector<std::uint8_t> video_rom_;
};

}  // namespace pc
