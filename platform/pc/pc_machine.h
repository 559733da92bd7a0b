#pragma once

// The whole emulated PC: memory map, port bus, interrupt services and the
// option boards fitted beside the display adapter.

#include <cstdint>
#include <memory>

#include "platform/pc/display_adapter.h"
#include "platform/pc/machine.h"
#include "platform/pc/system_memory.h"
#include "platform/pc/xga.h"

namespace pc {

struct MachineOptions {
  bool adapter_interface_8514 = false;  // an 8514/A with its Adapter Interface loaded (INT 7Fh)
  bool xga = false;                     // a Micro Channel machine with an XGA in a slot
};

class PcMachine : public Machine {
 public:
  // `make_adapter` builds the display adapter on the machine's memory.
  template <typename MakeAdapter>
  PcMachine(MachineOptions options, MakeAdapter make_adapter) : options_(options), pos_(options.xga) {
    adapter_ = make_adapter(memory_);
    Boot();
  }

  void Interrupt(std::uint8_t number, Registers& registers) override;
  std::uint8_t In8(std::uint16_t port) override;
  void Out8(std::uint16_t port, std::uint8_t value) override;
  void Out16(std::uint16_t port, std::uint16_t value) override;
  std::uint8_t Read8(std::uint16_t segment, std::uint16_t offset) override;
  void Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) override;
  void WriteBlock(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* bytes,
                  std::size_t count) override;
  void FillBlock(std::uint16_t segment, std::uint16_t offset, std::uint8_t value, std::size_t count) override;
  void ReadThenWriteBlock(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* bytes,
                          std::size_t count) override;
  // Nothing interrupts the emulated machine between two calls.
  void DisableInterrupts() override {}
  void EnableInterrupts() override {}
  MonitorPicture Monitor() const override { return adapter_->Render(); }
  bool MonitorNumbers(NumberedPicture* picture) const override { return adapter_->RenderNumbers(picture); }
  std::uint64_t DisplayGeneration() const override { return generation_; }
  void SetObserver(MachineObserver* observer) override { observer_ = observer; }

  DisplayAdapter& adapter() { return *adapter_; }
  SystemMemory& memory() { return memory_; }

 private:
  void Boot();
  // Whether `count` bytes from segment:offset are all video memory, without
  // the offset wrapping.
  static bool VideoRun(std::uint16_t segment, std::uint16_t offset, std::size_t count);
  void SystemServices(Registers& registers);
  void DosServices(Registers& registers);

  MachineOptions options_;
  SystemMemory memory_;
  std::unique_ptr<DisplayAdapter> adapter_;
  PosBus pos_;
  MachineObserver* observer_ = nullptr;
  std::uint64_t generation_ = 0;
};

}  // namespace pc
