#pragma once

// The extension a super-VGA chip (or a VESA BIOS) adds to a VGA: its extra
// ports and registers, its BIOS functions and mode numbers, and the bank
// registers that decide which part of video memory the CPU window reaches.
// Each chip lives in its own file pair; the VGA asks the chip first and
// falls back to standard VGA behaviour when the chip does not answer.

#include <cstdint>
#include <optional>

#include "platform/pc/machine.h"
#include "platform/pc/system_memory.h"
#include "platform/pc/video_mode.h"

namespace pc {

class Vga;

enum class RegisterGroup : std::uint8_t { kSequencer, kGraphics, kCrtc };

class SvgaChip {
 public:
  virtual ~SvgaChip() = default;

  // Ports outside the VGA's own set (3CDh, 1CEh/1CFh, 46E8h, 3D6h, ...),
  // and the VGA ports a chip gives another meaning (the ET4000 key at 3BFh
  // and 3D8h). True when the chip answered.
  virtual bool In8(Vga&, std::uint16_t, std::uint8_t&) { return false; }
  virtual bool Out8(Vga&, std::uint16_t, std::uint8_t) { return false; }

  // Indexed registers: asked for every index before the VGA's own handling.
  virtual bool ReadRegister(Vga&, RegisterGroup, std::uint8_t, std::uint8_t&) { return false; }
  virtual bool WriteRegister(Vga&, RegisterGroup, std::uint8_t, std::uint8_t) { return false; }

  // The chip's BIOS functions (asked before the VGA BIOS). True when handled.
  virtual bool Bios(Vga&, Registers&) { return false; }
  // An extended mode number taken by INT 10h AH=00h.
  virtual std::optional<VideoMode> ExtendedMode(std::uint16_t) const { return std::nullopt; }
  // Called after every mode set: bank registers back to 0 (the BIOS does it).
  virtual void AfterModeSet(Vga&) {}

  // Writes the chip's marks into the video ROM image.
  virtual void PrepareRom(SystemMemory&) {}
  // Video memory on the board.
  virtual std::uint32_t MemoryBytes() const { return 1u << 20; }
};

// A super-VGA mode of `width` x `height` with 256 or 16 colours.
inline VideoMode SvgaMode(std::uint16_t number, std::uint16_t width, std::uint16_t height, int colours) {
  VideoMode mode;
  mode.number = number;
  mode.layout = colours == 256 ? Layout::kLinear256 : Layout::kPlanar;
  mode.width = width;
  mode.height = height;
  mode.columns = static_cast<std::uint8_t>(width / 8);
  mode.char_height = 16;
  mode.rows = static_cast<std::uint8_t>(height / 16);
  return mode;
}

// One chip mode: its number and shape.
struct ChipModeEntry {
  std::uint16_t number;
  std::uint16_t width;
  std::uint16_t height;
  int colours;
};

// Looks `number` up in a chip's mode list.
template <std::size_t N>
std::optional<VideoMode> FindChipMode(const ChipModeEntry (&modes)[N], std::uint16_t number) {
  for (const auto& entry : modes) {
    if (entry.number == number) return SvgaMode(entry.number, entry.width, entry.height, entry.colours);
  }
  return std::nullopt;
}

}  // namespace pc
