/*
 * Stands in for the emulated machine in tests and builds pictures for them. Interrupts, port
 * accesses and memory accesses are first logged, then answered by a test's hook if one is set, or
 * else from the stored ports and memory. The quiet flag silences the log except for memory
 * accesses, which log_memory controls.
 */
#include "testkit/fake_machine.h"

#include <cstdio>
#include <optional>

#include "testkit/png_reader.h"

namespace testkit {

std::string Hex(unsigned value, int digits) {
  // Pads with zeros but does not cut: 3BAh with two digits still gives "3BA".
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

void FakeMachine::Interrupt(std::uint8_t number, pc::Registers& registers) {
  if (!quiet) {
    // Logged before the hook runs, so the entries show the registers as the caller passed them,
    // not the answer.
    log.push_back("int " + Hex(number, 2) + " ax=" + Hex(registers.ax, 4) + " bx=" + Hex(registers.bx, 4) +
                  " cx=" + Hex(registers.cx, 4) + " dx=" + Hex(registers.dx, 4));
    interrupts.push_back({number, registers.ax});
  }
  if (on_interrupt) on_interrupt(number, registers);
}

std::uint8_t FakeMachine::In8(std::uint16_t port) {
  if (!quiet) log.push_back("in " + Hex(port, 3));
  // A hook replaces the stored ports entirely. Without one, a port reads back its last stored
  // value, or FFh if it has none.
  if (on_in) return on_in(port);
  auto found = ports.find(port);
  return found == ports.end() ? 0xFF : found->second;
}

void FakeMachine::Out8(std::uint16_t port, std::uint8_t value) {
  if (!quiet) {
    log.push_back("out " + Hex(port, 3) + " " + Hex(value, 2));
    port_writes.push_back({port, value});
  }
  // With a hook the value is not stored, so a later read finds it only if the hooks arrange that.
  if (on_out) {
    on_out(port, value);
  } else {
    ports[port] = value;
  }
}

std::uint8_t FakeMachine::Read8(std::uint16_t segment, std::uint16_t offset) {
  if (log_memory) log.push_back("rd " + Hex(segment, 4) + ":" + Hex(offset, 4));
  // The mask keeps mapped addresses within 1 MB: 100010h becomes 00010h. Write8 maps the same way,
  // so both reach the same byte.
  if (address_map) return memory[address_map(segment, offset) & 0xFFFFF];
  return At(segment, offset);
}

void FakeMachine::Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  if (log_memory) log.push_back("wr " + Hex(segment, 4) + ":" + Hex(offset, 4) + " " + Hex(value, 2));
  if (address_map) {
    memory[address_map(segment, offset) & 0xFFFFF] = value;
  } else {
    At(segment, offset) = value;
  }
}

void FakeMachine::DisableInterrupts() {
  if (!quiet) log.push_back("cli");
}

void FakeMachine::EnableInterrupts() {
  if (!quiet) log.push_back("sti");
}

void FakeMachine::ChangeMode(pc::MonitorPicture next) {
  // The observer must be called first, while the old picture and generation are still in place.
  if (observer != nullptr) observer->BeforeModeChange(*this);
  picture = std::move(next);
  ++generation;
}

std::vector<std::string> FakeMachine::LogLines(const std::string& prefix) const {
  std::vector<std::string> lines;
  for (const std::string& line : log) {
    // "out 3B8" picks the writes to that port; an empty prefix picks every line.
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
  }
  return lines;
}

pc::MonitorPicture PaintedPicture(int width, int height,
                                  const std::function<void(int x, int y, std::uint8_t* rgb)>& paint) {
  pc::MonitorPicture picture;
  picture.width = width;
  picture.height = height;
  picture.graphics = true;
  picture.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // paint receives a pointer to the pixel's three bytes, which start at 0, so channels it leaves
    // alone stay black.
    for (int x = 0; x < width; ++x) paint(x, y, &picture.rgb[(static_cast<std::size_t>(y) * width + x) * 3]);
  }
  return picture;
}

pc::MonitorPicture TestPicture(int width, int height) {
  return PaintedPicture(width, height, [](int x, int y, std::uint8_t* p) {
    // Pixel (5, 3) becomes 5, 3, 6, so shifted or swapped axes show up. Only the low byte is kept,
    // so the pattern repeats after 256 pixels.
    p[0] = static_cast<std::uint8_t>(x);
    p[1] = static_cast<std::uint8_t>(y);
    p[2] = static_cast<std::uint8_t>(x ^ y);
  });
}

pc::MonitorPicture ReadPngPicture(const std::string& path) {
  pc::MonitorPicture picture;
  std::optional<PngImage> png = ReadPngFile(path);
  // A file that cannot be read gives a default picture instead of an error, so callers have to
  // check the result.
  if (!png) return picture;
  picture.width = png->width;
  picture.height = png->height;
  picture.rgb = std::move(png->rgb);
  picture.graphics = true;
  return picture;
}

}  // namespace testkit
