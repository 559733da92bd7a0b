#pragma once

// A scripted stand-in for the emulated PC, for tests of the kit and the
// presenters: it records port writes, answers interrupts through a callback,
// holds a BIOS data area and a monitor picture, and calls its observer when
// told that the mode changes.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/pc/machine.h"

namespace present {

class FakeMachine final : public pc::Machine {
 public:
  void Interrupt(std::uint8_t number, pc::Registers& registers) override {
    interrupts.push_back({number, registers.ax});
    if (on_interrupt) on_interrupt(number, registers);
  }
  std::uint8_t In8(std::uint16_t port) override { return on_in ? on_in(port) : 0xFF; }
  void Out8(std::uint16_t port, std::uint8_t value) override { port_writes.push_back({port, value}); }
  std::uint8_t Read8(std::uint16_t segment, std::uint16_t offset) override {
    auto found = memory.find(segment * 16u + offset);
    return found == memory.end() ? 0 : found->second;
  }
  void Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) override {
    memory[segment * 16u + offset] = value;
  }
  void DisableInterrupts() override {}
  void EnableInterrupts() override {}
  pc::MonitorPicture Monitor() const override { return picture; }
  std::uint64_t DisplayGeneration() const override { return generation; }
  std::vector<pc::ToneEvent> TakeToneEvents() override { return {}; }
  void SetObserver(pc::MachineObserver* new_observer) override { observer = new_observer; }

  // Shows `next` after telling the observer that the mode changes.
  void ChangeMode(pc::MonitorPicture next) {
    if (observer != nullptr) observer->BeforeModeChange(*this);
    picture = std::move(next);
    ++generation;
  }

  std::function<void(std::uint8_t, pc::Registers&)> on_interrupt;
  std::function<std::uint8_t(std::uint16_t)> on_in;
  std::vector<std::pair<std::uint8_t, std::uint16_t>> interrupts;  // number, AX
  std::vector<std::pair<std::uint16_t, std::uint8_t>> port_writes;
  std::map<std::uint32_t, std::uint8_t> memory;
  pc::MonitorPicture picture;
  std::uint64_t generation = 0;
  pc::MachineObserver* observer = nullptr;
};

// A graphics picture whose pixel (x, y) has the colour (x, y, x ^ y).
inline pc::MonitorPicture TestPicture(int width, int height) {
  pc::MonitorPicture picture;
  picture.width = width;
  picture.height = height;
  picture.graphics = true;
  picture.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &picture.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x ^ y);
    }
  }
  return picture;
}

}  // namespace present
