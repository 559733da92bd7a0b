/*
 * Routes the emulated CPU's interrupts, port accesses and memory accesses to the part that answers
 * them: the display adapter, the option-board bus or system memory. Boot installs the mode-change
 * hook and the interrupt vectors, and needs the adapter to exist already. Port and memory accesses
 * that nothing answers read FFh. The generation counter ties the paths together: it moves when the
 * adapter accepts a write, so a presenter can tell when to redraw.
 */
#include "platform/pc/pc_machine.h"

#include <algorithm>

namespace pc {

namespace {

constexpr std::uint32_t Physical(std::uint16_t segment, std::uint16_t offset) {
  return PhysicalAddress(segment, offset);
}
constexpr bool InVideoMemory(std::uint32_t address) { return IsVideoMemory(address); }

// Where the Adapter Interface of an 8514/A sits once its loader has run.
constexpr std::uint16_t kAdapterInterfaceSegment = 0x1F00;

}  // namespace

void PcMachine::Boot() {
  // The hook looks at observer_ each time it runs, so an observer set or removed after Boot is
  // respected.
  adapter_->SetModeChangeHook([this] {
    ++generation_;
    if (observer_) observer_->BeforeModeChange(*this);
  });
  // The system BIOS owns INT 15h; INT 10h points into the video ROM when the
  // adapter has one. INT 7Fh stays null unless the 8514/A interface is loaded.
  memory_.SetVector(0x15, 0xF000, 0xF859);
  // The ROM image starts out filled with FFh, so 55h here means the adapter has written its
  // signature.
  if (memory_.video_rom()[0] == 0x55) {
    memory_.SetVector(0x10, kVideoRomSegment, 0x0100);
  } else {
    memory_.SetVector(0x10, 0xF000, 0xF065);
  }
  if (options_.adapter_interface_8514) memory_.SetVector(0x7F, kAdapterInterfaceSegment, 0x0000);
}

void PcMachine::Interrupt(std::uint8_t number, Registers& r) {
  switch (number) {
    case 0x10:
      // Counted before and after the call: an observer called from inside the service sees a
      // number that differs from the one left at the end. Even a service that only queries moves
      // the count.
      ++generation_;
      adapter_->VideoBios(r);
      ++generation_;
      return;
    case 0x15:
      SystemServices(r);
      return;
    case 0x21:
      DosServices(r);
      return;
    default:
      return;
  }
}

void PcMachine::SystemServices(Registers& r) {
  // The option-board bus is asked only for AH=C4h; if it declines, the call ends as unsupported,
  // with AH=86h and carry set.
  if (r.ah() == 0xC4 && pos_.Services(r)) return;
  // Function not supported (an AT-class BIOS).
  r.set_ah(0x86);
  r.carry = true;
}

void PcMachine::DosServices(Registers& r) {
  switch (r.ah()) {
    case 0x35:  // get interrupt vector
      r.es = memory_.VectorSegment(r.al());
      r.bx = memory_.VectorOffset(r.al());
      return;
    case 0x25:  // set interrupt vector
      memory_.SetVector(r.al(), r.ds, r.dx);
      return;
    default:
      return;
  }
}

// The display adapters' own ports (3B0h-3DFh) go straight to the adapter.
constexpr bool DisplayPort(std::uint16_t port) { return IsDisplayPort(port); }

std::uint8_t PcMachine::In8(std::uint16_t port) {
  std::uint8_t value = 0xFF;
  // FFh is returned explicitly on refusal, whatever the adapter left in value.
  if (DisplayPort(port)) return adapter_->In8(port, value) ? value : 0xFF;
  if (pos_.In8(port, value)) return value;
  if (adapter_->In8(port, value)) return value;
  return 0xFF;  // nothing drives the bus
}

void PcMachine::Out8(std::uint16_t port, std::uint8_t value) {
  if (DisplayPort(port)) {
    if (adapter_->Out8(port, value)) ++generation_;
    return;
  }
  if (pos_.Out8(port, value)) return;
  if (adapter_->Out8(port, value)) ++generation_;
}

void PcMachine::Out16(std::uint16_t port, std::uint16_t value) {
  // Both bytes must be display ports. A word to 3DFh would put its high byte at 3E0h, so it is
  // split into two Out8 calls that are routed separately.
  if (DisplayPort(port) && DisplayPort(static_cast<std::uint16_t>(port + 1))) {
    generation_ += static_cast<std::uint64_t>(adapter_->Out16(port, value));
    return;
  }
  Machine::Out16(port, value);
}

std::uint8_t PcMachine::Read8(std::uint16_t segment, std::uint16_t offset) {
  const std::uint32_t address = Physical(segment, offset);
  if (address < kConventionalBytes) return memory_.ram()[address];
  if (InVideoMemory(address)) {
    std::uint8_t value = 0xFF;
    return adapter_->Read8(address, value) ? value : 0xFF;
  }
  if (address >= kVideoRomAddress && address < kVideoRomAddress + kVideoRomBytes) {
    return memory_.video_rom()[address - kVideoRomAddress];
  }
  return 0xFF;
}

void PcMachine::Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  const std::uint32_t address = Physical(segment, offset);
  // Writes to conventional RAM leave the generation alone, and writes to the video ROM or unmapped
  // addresses are dropped.
  if (address < kConventionalBytes) {
    memory_.ram()[address] = value;
  } else if (InVideoMemory(address)) {
    if (adapter_->Write8(address, value)) ++generation_;
  }
}

bool PcMachine::VideoRun(std::uint16_t segment, std::uint16_t offset, std::size_t count) {
  const std::uint32_t address = Physical(segment, offset);
  // Only the two ends are tested, and count must not be 0 or the last address would fall before
  // the first. From offset FFFFh, one byte gives 10000h and passes; two give 10001h and fail.
  return offset + count <= 0x10000 && InVideoMemory(address) &&
         InVideoMemory(address + static_cast<std::uint32_t>(count) - 1);
}

void PcMachine::WriteBlock(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* bytes,
                           std::size_t count) {
  if (count == 0) return;
  // If the adapter refuses the run, the base class loops through Write8, which handles wrapping
  // and counts each accepted byte.
  if (VideoRun(segment, offset, count) && adapter_->WriteBlock(Physical(segment, offset), bytes, count)) {
    ++generation_;
    return;
  }
  Machine::WriteBlock(segment, offset, bytes, count);
}

void PcMachine::FillBlock(std::uint16_t segment, std::uint16_t offset, std::uint8_t value, std::size_t count) {
  if (count == 0) return;
  if (VideoRun(segment, offset, count) && adapter_->FillBlock(Physical(segment, offset), value, count)) {
    ++generation_;
    return;
  }
  Machine::FillBlock(segment, offset, value, count);
}

void PcMachine::ReadThenWriteBlock(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* bytes,
                                   std::size_t count) {
  if (count == 0) return;
  if (VideoRun(segment, offset, count) && adapter_->ReadThenWriteBlock(Physical(segment, offset), bytes, count)) {
    generation_ += count;  // each write, as byte by byte
    return;
  }
  Machine::ReadThenWriteBlock(segment, offset, bytes, count);
}

}  // namespace pc
