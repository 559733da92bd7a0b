#pragma once

// The emulated PC that the viewer drives: BIOS and DOS services, I/O ports,
// memory (video memory, the BIOS data area, the video ROM) and the monitor
// that shows what the display adapter puts out.
//
// The viewer's graphics layer is written against real hardware; this class
// answers exactly the calls a real machine with the chosen adapter answers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// The 20-bit address of segment:offset.
constexpr std::uint32_t PhysicalAddress(std::uint16_t segment, std::uint16_t offset) {
  return ((static_cast<std::uint32_t>(segment) << 4) + offset) & 0xFFFFF;
}

// The CPU registers a software interrupt reads and writes.
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  bool carry = false;
  // Far pointers handed to a service (ES:DI, ES:DX) address the caller's own
  // memory: `buffer` is what ES points at, offsets DI/DX count from it, and
  // `buffer_size` bytes may be read or written.
  std::uint8_t* buffer = nullptr;
  std::size_t buffer_size = 0;

  std::uint8_t al() const { return ax & 0xFF; }
  std::uint8_t ah() const { return ax >> 8; }
  std::uint8_t bl() const { return bx & 0xFF; }
  std::uint8_t bh() const { return bx >> 8; }
  std::uint8_t cl() const { return cx & 0xFF; }
  std::uint8_t ch() const { return cx >> 8; }
  std::uint8_t dl() const { return dx & 0xFF; }
  std::uint8_t dh() const { return dx >> 8; }
  void set_al(std::uint8_t v) { ax = (ax & 0xFF00) | v; }
  void set_ah(std::uint8_t v) { ax = (ax & 0x00FF) | (v << 8); }
  void set_bl(std::uint8_t v) { bx = (bx & 0xFF00) | v; }
  void set_bh(std::uint8_t v) { bx = (bx & 0x00FF) | (v << 8); }
  void set_cl(std::uint8_t v) { cx = (cx & 0xFF00) | v; }
  void set_ch(std::uint8_t v) { cx = (cx & 0x00FF) | (v << 8); }
  void set_dl(std::uint8_t v) { dx = (dx & 0xFF00) | v; }
  void set_dh(std::uint8_t v) { dx = (dx & 0x00FF) | (v << 8); }
};

// What the monitor shows: RGB pixels at the mode's own resolution, and the
// shape of the whole picture on the tube (4:3 for every PC mode).
struct MonitorPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes, top row first
  bool graphics = false;          // false for a text mode
  int display_aspect_width = 4;
  int display_aspect_height = 3;
};

// A graphics mode's picture as colour numbers: each pixel's number and the
// colour each number shows. The same picture as MonitorPicture, without
// spelling out every pixel's colour.
struct NumberedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> numbers;                       // width * height, top row first
  std::array<std::array<std::uint8_t, 3>, 256> colours{};  // red, green, blue of each number
};

// Told about what the display does, so that a presenter can follow it.
class MachineObserver {
 public:
  virtual ~MachineObserver() = default;
  // The display is about to leave its current mode (any BIOS or chip mode set,
  // or the Hercules mode register switching between text and graphics). The
  // monitor still shows the old picture.
  virtual void BeforeModeChange(const class Machine& machine) = 0;
};

class Machine {
 public:
  virtual ~Machine() = default;

  // A software interrupt: INT 10h (video BIOS, VESA BIOS, chip BIOS),
  // INT 15h (system services, POS), INT 21h (AH=35h get vector) and any other
  // the machine knows; unknown services leave the registers alone.
  virtual void Interrupt(std::uint8_t number, Registers& registers) = 0;

  // Port I/O. A 16-bit access to P is a byte access to P (low byte) and one to
  // P+1 (high byte). Ports nothing answers read FFh.
  virtual std::uint8_t In8(std::uint16_t port) = 0;
  virtual void Out8(std::uint16_t port, std::uint8_t value) = 0;
  std::uint16_t In16(std::uint16_t port) {
    std::uint8_t low = In8(port);
    return static_cast<std::uint16_t>(low | (In8(static_cast<std::uint16_t>(port + 1)) << 8));
  }
  virtual void Out16(std::uint16_t port, std::uint16_t value) {
    Out8(port, value & 0xFF);
    Out8(static_cast<std::uint16_t>(port + 1), value >> 8);
  }

  // Memory at segment:offset (real-mode addresses, 20 bits). Video memory
  // goes through the adapter (planes, latches, banks); the BIOS data area and
  // the video ROM read as on the real machine.
  virtual std::uint8_t Read8(std::uint16_t segment, std::uint16_t offset) = 0;
  virtual void Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) = 0;
  // A string move into memory (REP MOVSB); the same as Write8 byte by byte,
  // offsets wrapping at 64K as on the CPU.
  virtual void WriteBlock(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* bytes,
                          std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      Write8(segment, static_cast<std::uint16_t>(offset + i), bytes[i]);
    }
  }
  // A string fill (REP STOSB).
  virtual void FillBlock(std::uint16_t segment, std::uint16_t offset, std::uint8_t value,
                         std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) Write8(segment, static_cast<std::uint16_t>(offset + i), value);
  }
  // A string move in which each byte is read before it is written (the loop
  // MOV AL,ES:[DI] / MOVSB, as a planar writer loads an adapter's latches):
  // the same as Read8 then Write8 byte by byte, offsets wrapping at 64K.
  virtual void ReadThenWriteBlock(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* bytes,
                                  std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto at = static_cast<std::uint16_t>(offset + i);
      Read8(segment, at);
      Write8(segment, at, bytes[i]);
    }
  }
  // CLI and STI.
  virtual void DisableInterrupts() = 0;
  virtual void EnableInterrupts() = 0;

  // The picture the monitor shows now.
  virtual MonitorPicture Monitor() const = 0;
  // The picture of a graphics mode as colour numbers; false (leaving
  // `picture` alone) in a text mode or where the machine gives only Monitor.
  virtual bool MonitorNumbers(NumberedPicture*) const { return false; }
  // Grows with every change to what the monitor may show (video memory,
  // palette, mode); a presenter redraws when it moved.
  virtual std::uint64_t DisplayGeneration() const = 0;

  // At most one observer; nullptr removes it.
  virtual void SetObserver(MachineObserver* observer) = 0;
};

// The machine fitted with the display adapter `name` (one of AdapterNames,
// optionally with option boards). Returns nullptr and sets `error` to one line naming the accepted
// values when the name is unknown.
std::unique_ptr<Machine> CreateMachine(std::string_view name, std::string* error);

// The accepted adapter names, in the order the error line lists them.
std::vector<std::string> AdapterNames();

}  // namespace pc
