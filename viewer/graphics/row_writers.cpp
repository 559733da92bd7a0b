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

// The column just past the last one to draw: the end of the image's row or the mode's right edge,
// whichever comes first.
std::uint16_t GraphicsLayer::VisibleEnd(std::uint16_t mode_width) const {
  return std::min(row_end_, mode_width);
}

// Rows at or below the bottom of the screen are dropped here, so the writers do not check the row
// they are given. ChooseGraphicsMode must have set row_writer_ and BeginImage the column range.
void GraphicsLayer::WriteRow(std::uint16_t row) {
  if (row < mode_.screen_height) (this->*row_writer_)(row);
}

void GraphicsLayer::WritePlanarRow(std::uint16_t row) {
  const std::uint16_t end = VisibleEnd(static_cast<std::uint16_t>(mode_.bytes_per_row * 8));
  if (row_start_ >= end) return;
  const auto offset = static_cast<std::uint16_t>(static_cast<std::uint32_t>(row) * mode_.bytes_per_row +
                                                 row_start_ / 8);
  // Each pixel through its bit of the bit mask: load the latches, write the
  // colour. One bit at a time: the mask is set once, then every byte with a
  // pixel at that bit is read and written in one string move. Each write
  // changes only its own pixel's bit, so memory ends as pixel by pixel; the
  // last pass is the last column's bit, so the bit mask and the latches are
  // left as its pixel left them.
  for (unsigned pass = 1; pass <= 8; ++pass) {
    const unsigned bit = (end + pass - 1) % 8;  // the columns' x mod 8
    const unsigned first = row_start_ + ((bit - row_start_) & 7u);
    if (first >= end) continue;
    const unsigned count = (end - 1 - first) / 8 + 1;
    const std::uint8_t* pixel = &row_buffer_[first - row_start_];
    for (unsigned k = 0; k < count; ++k) pass_bytes_[k] = palette_.register_of_index[pixel[8 * k]];
    machine_.Out16(0x3CE, static_cast<std::uint16_t>(((0x80u >> bit) << 8) | 0x08));  // bit mask
    machine_.ReadThenWriteBlock(kEgaSegment, static_cast<std::uint16_t>(offset + (first / 8 - row_start_ / 8)),
                                pass_bytes_.data(), count);
  }
}

// Expands the row inside row_buffer_ itself, so the buffer must be refilled before the next call;
// a second call on the same contents would double pixels already doubled.
void GraphicsLayer::WriteDoubledRow(std::uint16_t row) {
  // The source moves out of the way first: pixel 1 is written to columns 2 and 3, which would
  // destroy source pixels 2 and 3 before they are read.
  std::memcpy(&row_buffer_[1280], &row_buffer_[0], 378);
  std::fill(row_buffer_.begin(), row_buffer_.begin() + 1280, 0);
  for (int j = 0; j < 378; ++j) {
    row_buffer_[2 * j] = row_buffer_[1280 + j];
    row_buffer_[2 * j + 1] = row_buffer_[1280 + j];
  }
  WritePlanarRow(row);
  // WriteRow checked only the first of the two rows.
  if (row + 1 < mode_.screen_height) WritePlanarRow(static_cast<std::uint16_t>(row + 1));
}

void GraphicsLayer::WriteCga4Row(std::uint16_t row) {
  constexpr unsigned kPixelsPerByte = 4;
  std::uint16_t end = VisibleEnd(80 * kPixelsPerByte);
  if (row_start_ >= end) return;
  std::array<std::uint8_t, 80> line{};
  unsigned k = 0;
  for (unsigned x = row_start_; x < end; ++x) {
    // The leftmost pixel takes the top two bits. Indices 3, 1, 2, 0 from column 0 give C0h + 10h +
    // 08h = D8h.
    line[k] |= static_cast<std::uint8_t>(((row_buffer_[x - row_start_] & 3) << 6) >> ((x % 4) * 2));
    if ((x + 1) % kPixelsPerByte == 0) ++k;
  }
  // Counts a last byte that is only partly filled. Its unused pixels are written as 0.
  if (end % kPixelsPerByte != 0) ++k;
  // Even rows lie in the first 2000h bytes and odd rows in the next, so row 1 starts at 2000h and
  // row 2 at 50h.
  auto offset = static_cast<std::uint16_t>((row / 2) * 80 + (row % 2) * 0x2000 +
                                           (row_start_ / kPixelsPerByte) % 80);
  machine_.WriteBlock(kCgaSegment, offset, line.data(), k);
}

void GraphicsLayer::WriteCga2Row(std::uint16_t row) {
  constexpr unsigned kPixelsPerByte = 8;
  std::uint16_t end = VisibleEnd(80 * kPixelsPerByte);
  if (row_start_ >= end) return;
  std::array<std::uint8_t, 80> line{};
  unsigned k = 0;
  for (unsigned x = row_start_; x < end; ++x) {
    // Only the lowest bit of the index shows. Pixels 1, 1, 0, 1 in columns 4 to 7 give 0Dh.
    line[k] |= static_cast<std::uint8_t>(((row_buffer_[x - row_start_] & 1) << 7) >> (x % 8));
    if ((x + 1) % kPixelsPerByte == 0) ++k;
  }
  if (end % kPixelsPerByte != 0) ++k;
  auto offset = static_cast<std::uint16_t>((row / 2) * 80 + (row % 2) * 0x2000 +
                                           (row_start_ / kPixelsPerByte) % 80);
  machine_.WriteBlock(kCgaSegment, offset, line.data(), k);
}

void GraphicsLayer::WriteLinearRow(std::uint16_t row) {
  std::uint16_t end = VisibleEnd(mode_.screen_width);
  if (row_start_ >= end) return;
  // In the 320 x 200 mode the screen is 64000 bytes, so 16 bits hold every offset: row 199, column
  // 318 is F9FEh.
  auto offset = static_cast<std::uint16_t>(static_cast<std::uint32_t>(row) * mode_.screen_width +
                                           row_start_);
  machine_.WriteBlock(kEgaSegment, offset, row_buffer_.data(), end - row_start_);
}

// Needs current_bank_ to match the hardware, which EnterGraphicsMode arranges by resetting it to
// 0.
void GraphicsLayer::WriteBankedRow(std::uint16_t row) {
  std::uint16_t end = VisibleEnd(mode_.screen_width);
  std::uint32_t address = static_cast<std::uint32_t>(row) * mode_.screen_width + row_start_;
  std::uint32_t count = row_start_ < end ? end - row_start_ : 0;

  // Fast path: the first pixel and the address just past the last both lie
  // in the bank already selected.
  auto bank_of = [](std::uint32_t a) { return static_cast<std::uint8_t>((a >> 16) & 0xFF); };
  if (bank_of(address + count) == current_bank_ && bank_of(address) == current_bank_) {
    machine_.WriteBlock(kEgaSegment, static_cast<std::uint16_t>(address & 0xFFFF), row_buffer_.data(),
                        count);
    return;
  }
  // Otherwise bank by bank, switching only where the address crosses into
  // another bank (the same writes as going pixel by pixel).
  std::uint32_t i = 0;
  // A row that ends exactly at 64K misses the fast path, yet switches no bank here, because only
  // addresses of real pixels are compared. An empty row does nothing.
  while (i < count) {
    std::uint8_t bank = bank_of(address);
    if (bank != current_bank_) {
      // Stored first, because SetBank reads the bank from this field.
      current_bank_ = bank;
      SetBank();
    }
    // Bytes left in this bank. With 640 columns, row 102 starts at 65280, so 256 pixels go to bank
    // 0 and the other 384 to bank 1.
    std::uint32_t room = 0x10000 - (address & 0xFFFF);
    std::uint32_t piece = std::min(room, count - i);
    machine_.WriteBlock(kEgaSegment, static_cast<std::uint16_t>(address & 0xFFFF), &row_buffer_[i],
                        piece);
    i += piece;
    address += piece;
  }
}

void GraphicsLayer::WriteBiosDotRow(std::uint16_t row) {
  std::uint16_t end = VisibleEnd(mode_.screen_width);
  for (std::uint32_t x = row_start_; x < end; ++x) {
    pc::Registers registers;
    // AH = 0Ch writes one dot, with the colour in AL, the column in CX and the row in DX. This
    // costs one interrupt a pixel but needs no bank switching.
    registers.ax = static_cast<std::uint16_t>(0x0C00 | palette_.register_of_index[row_buffer_[x - row_start_]]);
    registers.bx = 0;
    registers.cx = static_cast<std::uint16_t>(x);
    registers.dx = row;
    machine_.Interrupt(0x10, registers);
  }
}

void GraphicsLayer::WriteHerculesRow(std::uint16_t row) {
  std::uint16_t end = VisibleEnd(720);
  for (std::uint32_t x = row_start_; x < end; ++x) {
    // Rows are spread over four blocks of 2000h bytes, 90 bytes a row: row 5 is the second row of
    // block 1, at 2000h + 90.
    auto offset = static_cast<std::uint16_t>(0x2000 * (row % 4) + 90 * (row / 4) + x / 8);
    std::uint8_t bit = static_cast<std::uint8_t>(1 << (7 - x % 8));
    // Eight pixels share the byte, so the other seven are read and kept. Indices 2, 3, 0 over FFh
    // leave 5Fh, since only odd indices light.
    std::uint8_t value = machine_.Read8(kHerculesSegment, offset) & static_cast<std::uint8_t>(~bit);
    if (row_buffer_[x - row_start_] & 1) value |= bit;
    machine_.Write8(kHerculesSegment, offset, value);
  }
}

// Needs a chip, which holds because Choose gives the banked layout only when there is one. For
// VESA the granularity must already have been read by SetSvgaMode.
void GraphicsLayer::SetBank() { chip_->set_bank(machine_, current_bank_, vesa_granularity_kb_); }

}  // namespace gifview
