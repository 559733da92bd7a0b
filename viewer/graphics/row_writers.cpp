// Putting one row of RowBuffer into video memory, one writer per layout.
//
// Every writer stops at the mode's right edge: columns past it are not
// written, so no row wraps into the next one.

#include <algorithm>
#include <cstring>

#include "viewer/graphics/graphics_layer.h"

namespace gifview {
namespace {

constexpr std::uint16_t kEgaSegment = 0xA000;
constexpr std::uint16_t kCgaSegment = 0xB800;
constexpr std::uint16_t kHerculesSegment = 0xB000;

}  // namespace

std::uint16_t GraphicsLayer::VisibleEnd(std::uint16_t mode_width) const {
  return std::min(row_end, mode_width);
}

void GraphicsLayer::WritePlanarRow(std::uint16_t row) {
  std::uint16_t end = VisibleEnd(static_cast<std::uint16_t>(screen.bytes_per_row * 8));
  auto offset = static_cast<std::uint16_t>(static_cast<std::uint32_t>(row) * screen.bytes_per_row +
                                           row_start / 8);
  for (std::uint32_t x = row_start; x < end; ++x) {
    std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
    machine_.Out16(0x3CE, static_cast<std::uint16_t>((mask << 8) | 0x08));
    machine_.Read8(kEgaSegment, offset);  // loads the latches
    machine_.Write8(kEgaSegment, offset, palette.register_of_index[row_buffer[x - row_start]]);
    if (mask == 0x01) ++offset;
  }
}

void GraphicsLayer::WriteDoubledRow(std::uint16_t row) {
  std::memcpy(&row_buffer[1280], &row_buffer[0], 378);
  std::fill(row_buffer.begin(), row_buffer.begin() + 1280, 0);
  for (int j = 0; j < 378; ++j) {
    row_buffer[2 * j] = row_buffer[1280 + j];
    row_buffer[2 * j + 1] = row_buffer[1280 + j];
  }
  WritePlanarRow(row);
  if (row + 1 < screen.screen_height) WritePlanarRow(static_cast<std::uint16_t>(row + 1));
}

void GraphicsLayer::WriteCga4Row(std::uint16_t row) {
  constexpr unsigned kPixelsPerByte = 4;
  std::uint16_t end = VisibleEnd(80 * kPixelsPerByte);
  if (row_start >= end) return;
  std::array<std::uint8_t, 80> line{};
  unsigned k = 0;
  for (unsigned x = row_start; x < end; ++x) {
    line[k] |= static_cast<std::uint8_t>(((row_buffer[x - row_start] & 3) << 6) >> ((x % 4) * 2));
    if ((x + 1) % kPixelsPerByte == 0) ++k;
  }
  if (end % kPixelsPerByte != 0) ++k;
  auto offset = static_cast<std::uint16_t>((row / 2) * 80 + (row % 2) * 0x2000 +
                                           (row_start / kPixelsPerByte) % 80);
  machine_.WriteBlock(kCgaSegment, offset, line.data(), k);
}

void GraphicsLayer::WriteCga2Row(std::uint16_t row) {
  constexpr unsigned kPixelsPerByte = 8;
  std::uint16_t end = VisibleEnd(80 * kPixelsPerByte);
  if (row_start >= end) return;
  std::array<std::uint8_t, 80> line{};
  unsigned k = 0;
  for (unsigned x = row_start; x < end; ++x) {
    line[k] |= static_cast<std::uint8_t>(((row_buffer[x - row_start] & 1) << 7) >> (x % 8));
    if ((x + 1) % kPixelsPerByte == 0) ++k;
  }
  if (end % kPixelsPerByte != 0) ++k;
  auto offset = static_cast<std::uint16_t>((row / 2) * 80 + (row % 2) * 0x2000 +
                                           (row_start / kPixelsPerByte) % 80);
  machine_.WriteBlock(kCgaSegment, offset, line.data(), k);
}

void GraphicsLayer::WriteLinearRow(std::uint16_t row) {
  std::uint16_t end = VisibleEnd(screen.screen_width);
  if (row_start >= end) return;
  auto offset = static_cast<std::uint16_t>(static_cast<std::uint32_t>(row) * screen.screen_width +
                                           row_start);
  machine_.WriteBlock(kEgaSegment, offset, row_buffer.data(), end - row_start);
}

void GraphicsLayer::WriteBankedRow(std::uint16_t row) {
  std::uint16_t end = VisibleEnd(screen.screen_width);
  std::uint32_t address = static_cast<std::uint32_t>(row) * screen.screen_width + row_start;
  std::uint32_t count = row_start < end ? end - row_start : 0;

  // Fast path: the first pixel and the address just past the last both lie
  // in the bank already selected.
  auto bank_of = [](std::uint32_t a) { return static_cast<std::uint8_t>((a >> 16) & 0xFF); };
  if (bank_of(address + count) == screen.current_bank && bank_of(address) == screen.current_bank) {
    machine_.WriteBlock(kEgaSegment, static_cast<std::uint16_t>(address & 0xFFFF), row_buffer.data(),
                        count);
    return;
  }
  // Otherwise bank by bank, switching only where the address crosses into
  // another bank (the same writes as going pixel by pixel).
  std::uint32_t i = 0;
  while (i < count) {
    std::uint8_t bank = bank_of(address);
    if (bank != screen.current_bank) {
      screen.current_bank = bank;
      SetBank();
    }
    std::uint32_t room = 0x10000 - (address & 0xFFFF);
    std::uint32_t piece = std::min(room, count - i);
    machine_.WriteBlock(kEgaSegment, static_cast<std::uint16_t>(address & 0xFFFF), &row_buffer[i],
                        piece);
    i += piece;
    address += piece;
  }
}

void GraphicsLayer::WriteBiosDotRow(std::uint16_t row) {
  std::uint16_t end = VisibleEnd(screen.screen_width);
  for (std::uint32_t x = row_start; x < end; ++x) {
    pc::Registers registers;
    registers.ax = static_cast<std::uint16_t>(0x0C00 | palette.register_of_index[row_buffer[x - row_start]]);
    registers.bx = 0;
    registers.cx = static_cast<std::uint16_t>(x);
    registers.dx = row;
    machine_.Interrupt(0x10, registers);
  }
}

void GraphicsLayer::WriteHerculesRow(std::uint16_t row) {
  std::uint16_t end = VisibleEnd(720);
  for (std::uint32_t x = row_start; x < end; ++x) {
    auto offset = static_cast<std::uint16_t>(0x2000 * (row % 4) + 90 * (row / 4) + x / 8);
    std::uint8_t bit = static_cast<std::uint8_t>(1 << (7 - x % 8));
    std::uint8_t value = machine_.Read8(kHerculesSegment, offset) & static_cast<std::uint8_t>(~bit);
    if (row_buffer[x - row_start] & 1) value |= bit;
    machine_.Write8(kHerculesSegment, offset, value);
  }
}

void GraphicsLayer::SetBank() {
  const std::uint8_t b = screen.current_bank;
  auto out_index = [this](std::uint16_t port, std::uint8_t index, std::uint8_t value) {
    machine_.Out16(port, static_cast<std::uint16_t>((value << 8) | index));
  };
  auto read_index = [this](std::uint16_t port, std::uint8_t index) {
    machine_.Out8(port, index);
    return machine_.In8(static_cast<std::uint16_t>(port + 1));
  };

  if (svga_chip == kVesa) {
    pc::Registers registers;
    registers.ax = 0x4F05;
    registers.bx = 0x0000;  // set window A
    std::uint16_t granularity = screen.vesa_granularity_kb != 0 ? screen.vesa_granularity_kb : 64;
    registers.dx = static_cast<std::uint16_t>(b * 64u / granularity);
    machine_.Interrupt(0x10, registers);
    return;
  }
  if (svga_chip < kEt3000 || svga_chip > kEverex) return;

  machine_.DisableInterrupts();
  switch (svga_chip) {
    case kEt3000:
      machine_.Out8(0x3CD, static_cast<std::uint8_t>(0x40 | ((b & 7) << 3) | (b & 7)));
      break;
    case kEt4000:
      machine_.Out8(0x3BF, 0x03);
      machine_.Out8(0x3D8, 0xA0);
      machine_.Out8(0x3CD, static_cast<std::uint8_t>(((b & 0x0F) << 4) | (b & 0x0F)));
      break;
    case kTrident: {
      std::uint8_t miscellaneous = read_index(0x3CE, 0x06);
      out_index(0x3CE, 0x06, miscellaneous | 0x04);
      read_index(0x3C4, 0x0B);  // selects the new-mode registers
      out_index(0x3C4, 0x0E, b ^ 0x02);
      break;
    }
    case kParadise:
      out_index(0x3CE, 0x0F, 0x05);
      out_index(0x3CE, 0x09, static_cast<std::uint8_t>(b << 4));
      break;
    case kVideoSeven: {
      std::uint8_t c = b & 0x0F;
      out_index(0x3C4, 0x06, 0xEA);
      out_index(0x3C4, 0xF9, c & 1);
      std::uint8_t f6 = read_index(0x3C4, 0xF6);
      out_index(0x3C4, 0xF6, static_cast<std::uint8_t>((f6 & 0xF0) | (c & 0x0C) | ((c & 0x0C) >> 2)));
      std::uint8_t misc = machine_.In8(0x3CC);
      machine_.Out8(0x3C2, static_cast<std::uint8_t>((misc & 0xDF) | ((c << 4) & 0x20)));
      break;
    }
    case kAti: {
      std::uint8_t v = read_index(0x1CE, 0xB2);
      out_index(0x1CE, 0xB2, static_cast<std::uint8_t>((v & 0xE1) | ((b << 1) & 0xFF)));
      break;
    }
    case kChipsAndTechnologies:
      machine_.Out16(0x46E8, 0x001E);
      machine_.Out16(0x103, 0x0080);
      machine_.Out16(0x46E8, 0x000E);
      out_index(0x3D6, 0x10, static_cast<std::uint8_t>(b << 2));
      break;
    case kAhead:
      out_index(0x3CE, 0x0F, 0x20);
      out_index(0x3CE, 0x0D, static_cast<std::uint8_t>((b << 4) | b));
      break;
    case kEverex: {
      std::uint8_t sr08 = read_index(0x3C4, 0x08);
      out_index(0x3C4, 0x08, static_cast<std::uint8_t>((sr08 & 0x7F) | ((b & 1) << 7)));
      std::uint8_t misc = machine_.In8(0x3CC) & 0xDF;
      if ((b & 2) == 0) misc |= 0x20;
      machine_.Out8(0x3C2, misc);
      break;
    }
    default:
      break;
  }
  machine_.EnableInterrupts();
}

}  // namespace gifview
