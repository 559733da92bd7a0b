#pragma once

// What every display adapter model offers the machine: its I/O ports, the
// video memory it decodes, its video BIOS (INT 10h) and the picture its
// monitor shows. The BIOS text services that every PC video BIOS has in
// common (cursor, scrolling, teletype) live here once.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/pc/machine.h"
#include "platform/pc/system_memory.h"

namespace pc {

// What reaches a display adapter on the bus: its ports (3B0h-3DFh) and
// video memory (A0000h-BFFFFh).
constexpr bool IsDisplayPort(std::uint16_t port) { return port >= 0x3B0 && port <= 0x3DF; }
constexpr bool IsVideoMemory(std::uint32_t address) { return address >= 0xA0000 && address < 0xC0000; }

class DisplayAdapter {
 public:
  explicit DisplayAdapter(SystemMemory& memory) : memory_(memory) {}
  virtual ~DisplayAdapter() = default;
  DisplayAdapter(const DisplayAdapter&) = delete;
  DisplayAdapter& operator=(const DisplayAdapter&) = delete;

  // Port I/O; false when the card does not answer the port.
  virtual bool In8(std::uint16_t port, std::uint8_t& value) = 0;
  virtual bool Out8(std::uint16_t port, std::uint8_t value) = 0;
  // A 16-bit OUT: the low byte to `port`, the high byte to the next; how
  // many of the two the card answered.
  virtual int Out16(std::uint16_t port, std::uint16_t value) {
    return int{Out8(port, value & 0xFF)} + int{Out8(static_cast<std::uint16_t>(port + 1), value >> 8)};
  }

  // Memory at a 20-bit address (A0000h-BFFFFh reach the card); false when
  // the card does not decode the address.
  virtual bool Read8(std::uint32_t address, std::uint8_t& value) = 0;
  virtual bool Write8(std::uint32_t address, std::uint8_t value) = 0;
  // Fast string moves; false when the card wants them byte by byte.
  virtual bool WriteBlock(std::uint32_t, const std::uint8_t*, std::size_t) { return false; }
  virtual bool FillBlock(std::uint32_t, std::uint8_t, std::size_t) { return false; }
  // Each byte read, then written (Machine::ReadThenWriteBlock).
  virtual bool ReadThenWriteBlock(std::uint32_t, const std::uint8_t*, std::size_t) { return false; }

  // INT 10h. Functions the BIOS does not know leave the registers alone.
  virtual void VideoBios(Registers& registers) = 0;

  // The picture the monitor shows now.
  virtual MonitorPicture Render() const = 0;
  // The same picture as colour numbers, when the card knows them (a
  // graphics mode); false otherwise.
  virtual bool RenderNumbers(NumberedPicture*) const { return false; }

  // Called by the adapter just before every change of the display mode.
  void SetModeChangeHook(std::function<void()> hook) { mode_change_hook_ = std::move(hook); }

 protected:
  // The text screen of the current mode, for the shared text services.
  struct TextPage {
    std::uint8_t* memory = nullptr;
    std::uint32_t mask = 0;  // memory size - 1 (a power of two)
    int columns = 80;
    int rows = 25;
  };
  // False in a graphics mode.
  virtual bool CurrentTextPage(TextPage& page) = 0;

  // AH=01h-03h, 05h-0Ah, 0Eh, 0Fh. True when `registers` asked for one of them.
  bool TextServices(Registers& registers);
  // Picture of a text screen: each cell its background colour, with a block
  // in the foreground colour where the cell holds a visible character.
  // `colour_of` maps a 4-bit attribute colour to RGB.
  MonitorPicture RenderText(const std::uint8_t* memory, std::uint32_t mask, std::uint32_t start, int columns,
                            int rows, int cell_width, int cell_height, bool blink_enabled,
                            const std::function<void(int, std::uint8_t*)>& colour_of) const;

  void NotifyModeChange() {
    if (mode_change_hook_) mode_change_hook_();
  }

  SystemMemory& memory_;

 private:
  void Scroll(const TextPage& page, bool up, int lines, std::uint8_t attribute, int top, int left, int bottom,
              int right);
  std::function<void()> mode_change_hook_;
};

}  // namespace pc
