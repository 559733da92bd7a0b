#pragma once

// The IBM EGA and VGA (and the MCGA, which shares the VGA's DAC and mode
// 13h): sequencer, graphics controller with its latches and write modes,
// CRT controller, attribute controller, DAC, video memory and the video
// BIOS, optionally extended by a super-VGA chip.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/pc/colour_tables.h"
#include "platform/pc/display_adapter.h"
#include "platform/pc/svga_chip.h"
#include "platform/pc/vga_registers.h"
#include "platform/pc/video_mode.h"
#include "platform/pc/zeroed_buffer.h"

namespace pc {

enum class VgaFamily : std::uint8_t { kEga, kVga, kMcga };

class Vga : public DisplayAdapter {
 public:
  // `mono_monitor` only for the EGA (a monochrome display on an EGA).
  Vga(SystemMemory& memory, VgaFamily family, bool mono_monitor, std::unique_ptr<SvgaChip> chip);
  ~Vga() override;

  bool In8(std::uint16_t port, std::uint8_t& value) override;
  bool Out8(std::uint16_t port, std::uint8_t value) override;
  int Out16(std::uint16_t port, std::uint16_t value) override;
  bool Read8(std::uint32_t address, std::uint8_t& value) override;
  bool Write8(std::uint32_t address, std::uint8_t value) override;
  bool WriteBlock(std::uint32_t address, const std::uint8_t* bytes, std::size_t count) override;
  bool FillBlock(std::uint32_t address, std::uint8_t value, std::size_t count) override;
  bool ReadThenWriteBlock(std::uint32_t address, const std::uint8_t* bytes, std::size_t count) override;
  void VideoBios(Registers& registers) override;
  MonitorPicture Render() const override;
  bool RenderNumbers(NumberedPicture* picture) const override;

  // --- What the chips use ---
  VgaFamily family() const { return family_; }
  const VideoMode& mode() const { return mode_; }
  // Sets `mode` (clearing video memory unless `keep_memory`) as the BIOS does.
  void SetMode(const VideoMode& mode, bool keep_memory);
  // The video memory offsets that offset 0 of the CPU window reaches.
  void SetBanks(std::uint32_t read_base, std::uint32_t write_base) {
    read_base_ = read_base;
    write_base_ = write_base;
  }
  std::uint32_t read_base() const { return read_base_; }
  std::uint32_t write_base() const { return write_base_; }
  std::uint8_t misc_output() const { return misc_output_; }
  void set_misc_output(std::uint8_t value) { misc_output_ = value; }
  std::uint8_t graphics_register(std::uint8_t index) const { return graphics_[index & 0x0F]; }
  std::uint8_t attribute_register(std::uint8_t index) const { return attribute_[index % kAttributeCount]; }
  std::uint8_t sequencer_register(std::uint8_t index) const { return sequencer_[index & 7]; }
  const std::array<Rgb6, 256>& dac() const { return dac_; }
  SystemMemory& system_memory() { return memory_; }
  // BIOS write-dot: colour into pixel (x, y) of the current graphics mode,
  // addressing video memory directly (no bank registers).
  void WriteDot(std::uint16_t x, std::uint16_t y, std::uint8_t colour);
  std::uint8_t ReadDot(std::uint16_t x, std::uint16_t y) const;

  static constexpr std::uint32_t kPlaneBytes = 1u << 18;  // 256K per plane
  static constexpr std::uint32_t kPlaneMask = kPlaneBytes - 1;
  static constexpr int kAttributeCount = 0x15;

 protected:
  bool CurrentTextPage(TextPage& page) override;

 private:
  bool Decode(std::uint32_t address, std::uint32_t& offset) const;
  // Where in linear memory `count` bytes from `address` go, when the mode is
  // a linear 256-colour one and all of them fall inside its video memory.
  bool LinearRun(std::uint32_t address, std::size_t count, std::uint32_t* start) const;
  std::uint16_t CrtcBase() const { return (misc_output_ & 1) ? 0x3D4 : 0x3B4; }
  std::optional<VideoMode> StandardMode(std::uint8_t number) const;
  void LoadModeRegisters();
  void WritePlanar(std::uint32_t offset, std::uint8_t value);
  // `count` bytes from `offset` of the CPU window, each read (loading the
  // latches) and written, for the write mode and logic function in force.
  template <int kWriteMode, int kFunction>
  void ReadThenWritePlanar(std::uint32_t offset, const std::uint8_t* bytes, std::size_t count);
  std::uint8_t ReadPlanar(std::uint32_t offset);
  void PaletteServices(Registers& registers);
  void FontServices(Registers& registers);
  void FillPaletteColours(std::uint8_t (&rgb)[16][3]) const;
  void AttributeColour(std::uint8_t value, std::uint8_t* rgb) const;
  bool IsEga() const { return family_ == VgaFamily::kEga; }

  VgaFamily family_;
  bool mono_monitor_;
  std::unique_ptr<SvgaChip> chip_;

  VideoMode mode_;
  std::uint8_t misc_output_ = 0xE3;
  std::uint8_t sequencer_index_ = 0;
  std::array<std::uint8_t, 8> sequencer_{};
  std::uint8_t graphics_index_ = 0;
  std::array<std::uint8_t, 16> graphics_{};
  std::uint8_t crtc_index_ = 0;
  std::array<std::uint8_t, 0x19> crtc_{};
  std::uint8_t attribute_index_ = 0;
  bool attribute_expects_data_ = false;
  std::array<std::uint8_t, kAttributeCount> attribute_{};
  std::array<Rgb6, 256> dac_{};
  std::uint8_t pel_mask_ = 0xFF;
  std::uint8_t dac_write_index_ = 0, dac_read_index_ = 0, dac_component_ = 0;
  bool dac_reading_ = false;
  std::uint8_t status_reads_ = 0;

  std::uint32_t latch_ = 0;  // plane p in byte p
  // The write path of the graphics controller and sequencer registers.
  vga_registers::PlanarWrite write_path_;
  void WriteGraphicsData(std::uint8_t value);
  void LoadWritePath() { write_path_ = vga_registers::PlanarWrite(graphics_, sequencer_[vga_registers::kMapMask]); }
  ZeroedBuffer<std::uint32_t> planes_;  // four planes interleaved, one word per offset
  ZeroedBuffer<std::uint8_t> linear_;   // packed-pixel memory of the 256-colour modes
  // How far from the start the memory may hold anything but zeros: a mode
  // set clears only that much (a picture's mode uses a small part of it).
  std::uint32_t planes_written_ = 0, linear_written_ = 0;
  void PlanesWritten(std::uint32_t cell) { planes_written_ = std::max(planes_written_, cell + 1); }
  void LinearWritten(std::uint32_t end) { linear_written_ = std::max(linear_written_, end); }
  // What text memory holds: as a mode set left it (blank text cells, or zeros
  // in a graphics mode) or anything after a write.
  enum class TextMemory : std::uint8_t { kWritten, kBlankCells, kZeros };
  TextMemory text_memory_ = TextMemory::kZeros;
  std::uint32_t linear_mask_ = 0;
  std::vector<std::uint8_t> text_;     // text and CGA-mode memory (64K)
  std::uint32_t read_base_ = 0, write_base_ = 0;
};

}  // namespace pc
