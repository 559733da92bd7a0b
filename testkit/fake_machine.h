#pragma once

// A stand-in for the emulated PC in tests of the viewer, the screen kit and
// the presenters. It keeps 1 MB of memory, logs every port access, BIOS call
// and interrupt switch as one text line ("out 3CE 08", "in 3CF",
// "int 10 ax=4F05 bx=0000 cx=0000 dx=0010", "cli"; memory accesses only with
// `log_memory`: "rd A000:0000", "wr A000:0000 05"), also records interrupts
// and port writes as values, answers through callbacks, and shows a monitor
// picture, calling its observer when told that the mode changes.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/machine.h"

namespace testkit {

// `value` in upper-case hexadecimal, at least `digits` digits ("03CE").
std::string Hex(unsigned value, int digits);

class FakeMachine final : public pc::Machine {
 public:
  FakeMachine() : memory(1 << 20, 0) {}

  void Interrupt(std::uint8_t number, pc::Registers& registers) override;
  std::uint8_t In8(std::uint16_t port) override;
  void Out8(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t Read8(std::uint16_t segment, std::uint16_t offset) override;
  void Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) override;
  void DisableInterrupts() override;
  void EnableInterrupts() override;
  pc::MonitorPicture Monitor() const override { return picture; }
  std::uint64_t DisplayGeneration() const override { return generation; }
  void SetObserver(pc::MachineObserver* new_observer) override { observer = new_observer; }

  // Shows `next` after telling the observer that the mode changes.
  void ChangeMode(pc::MonitorPicture next);

  std::uint8_t& At(std::uint16_t segment, std::uint16_t offset) {
    return memory[((static_cast<std::uint32_t>(segment) << 4) + offset) & 0xFFFFF];
  }
  // The log lines that start with `prefix`.
  std::vector<std::string> LogLines(const std::string& prefix) const;

  std::vector<std::uint8_t> memory;  // by linear address
  std::vector<std::string> log;
  bool log_memory = false;
  bool quiet = false;  // log nothing at all
  std::vector<std::pair<std::uint8_t, std::uint16_t>> interrupts;  // number, AX
  std::vector<std::pair<std::uint16_t, std::uint8_t>> port_writes;
  // Ports read their value here, else FFh; writes are stored here too unless
  // `on_out` is set.
  std::map<std::uint16_t, std::uint8_t> ports;
  std::function<std::uint8_t(std::uint16_t port)> on_in;
  std::function<void(std::uint16_t port, std::uint8_t value)> on_out;
  std::function<void(std::uint8_t number, pc::Registers& registers)> on_interrupt;
  // Where Read8 and Write8 go (a linear address), for banked windows.
  std::function<std::uint32_t(std::uint16_t segment, std::uint16_t offset)> address_map;

  pc::MonitorPicture picture;
  std::uint64_t generation = 0;
  pc::MachineObserver* observer = nullptr;
};

// A graphics picture whose pixel (x, y) has the colour (x, y, x ^ y).
pc::MonitorPicture TestPicture(int width, int height);

// A graphics picture whose every pixel `paint(x, y, rgb)` gives its red,
// green and blue bytes.
pc::MonitorPicture PaintedPicture(int width, int height,
                                  const std::function<void(int x, int y, std::uint8_t* rgb)>& paint);

// A PNG file read back as a graphics monitor picture; an empty picture when it
// cannot be read.
pc::MonitorPicture ReadPngPicture(const std::string& path);

}  // namespace testkit
