#include "viewer/lzw_decoder.h"

#include <algorithm>
#include <cstring>

namespace gifview {

void LzwDecoder::CopyString(std::uint8_t* out, std::uint32_t code) const {
  std::uint32_t steps = table_[code].length_minus_one >> 3;
  std::uint8_t* piece = out + (steps << 3);
  for (;;) {
    std::memcpy(piece, &table_[code].suffix, 8);
    if (steps == 0) return;
    --steps;
    piece -= 8;
    code = table_[code].prefix;
  }
}

std::uint32_t LzwDecoder::PutOutAcrossRows(std::uint32_t code, std::uint8_t* row, std::uint32_t column,
                                           std::uint32_t stored, std::uint32_t row_width,
                                           const RowAdvance& row_advance) {
  if (row_width == 0) return 0;
  const std::uint32_t length = table_[code].length_minus_one + 1u;
  CopyString(scratch_, code);
  std::uint32_t done = 0;
  while (done < length) {
    std::uint32_t n = std::min(length - done, row_width - column);
    if (column < stored) std::memcpy(row + column, scratch_ + done, std::min(n, stored - column));
    column += n;
    done += n;
    if (column == row_width) {
      row_advance();
      column = 0;
    }
  }
  return column;
}

namespace {

// Reads the image's remaining sub-blocks up to the zero-length one.
void SkipSubBlocks(StreamInput& input) {
  std::uint8_t block[256];
  for (;;) {
    std::uint8_t length = input.ReadByte();
    if (length == 0) return;
    input.Read(block, length);
  }
}

}  // namespace

DecodeResult LzwDecoder::DecodeImage(StreamInput& input, std::uint16_t width, std::uint8_t* row,
                                     std::size_t capacity, const RowAdvance& row_advance) {
  const std::uint32_t min_code_size = input.ReadByte();
  if (min_code_size < 2 || min_code_size > 8) return DecodeResult::kBadMinimumCodeSize;

  const std::uint32_t clear_code = 1u << min_code_size;
  const std::uint32_t end_code = clear_code + 1;
  const std::uint32_t first_free = clear_code + 2;
  for (std::uint32_t c = 0; c < clear_code; ++c) {
    table_[c] = Entry{c, 0, 0, static_cast<std::uint8_t>(c)};
  }

  std::uint32_t next_free = first_free;
  std::uint32_t code_size = min_code_size + 1;
  std::uint32_t code_limit = 1u << code_size;

  // The bit window: `bit_count` bits of `bits` are unread codes.
  std::uint64_t bits = 0;
  std::uint32_t bit_count = 0;
  std::uint8_t* const block = block_;
  std::uint32_t block_length = 0;
  std::uint32_t block_pos = 0;

  const std::uint32_t row_width = width;
  const std::uint32_t stored = static_cast<std::uint32_t>(std::min<std::size_t>(width, capacity));
  std::uint32_t column = 0;

  std::uint32_t old_code = 0;
  bool have_old = false;  // false at the start and after a clear code
  // Codes below this take the common path: next_free once a previous code
  // exists, else 0 (every code is then special).
  std::uint32_t common_limit = 0;

  for (;;) {
    // Take the next code, loading bytes only when the window runs short.
    while (bit_count < code_size) {
      if (block_pos == block_length) {
        std::uint8_t length = input.ReadByte();
        if (length == 0) return DecodeResult::kDataEnded;
        block_length = static_cast<std::uint32_t>(input.Read(block, length));
        block_pos = 0;
        if (block_length == 0) return DecodeResult::kDataEnded;
      }
      if (block_length - block_pos >= 8) {
        // Eight bytes at once; the bits above bit_count then repeat the
        // bytes still to be taken, so the next load agrees with them.
        std::uint64_t next;
        std::memcpy(&next, block + block_pos, 8);
        bits |= next << bit_count;
        std::uint32_t taken = (63 - bit_count) >> 3;
        block_pos += taken;
        bit_count += taken * 8;
      } else {
        while (bit_count <= 56 && block_pos < block_length) {
          bits |= static_cast<std::uint64_t>(block[block_pos++]) << bit_count;
          bit_count += 8;
        }
      }
    }
    const std::uint32_t code = static_cast<std::uint32_t>(bits) & (code_limit - 1);
    bits >>= code_size;
    bit_count -= code_size;

    const bool special = (code - clear_code) < 2 || code >= common_limit;
    if (__builtin_expect(!special, 1)) {
      // The common case: a code already in the table (a literal index
      // included). Its string's first index ends the new entry.
      if (next_free < 4096) {
        AddEntry(next_free, old_code, table_[code].first_index);
        common_limit = ++next_free;
        if (next_free >= code_limit && code_size < 12) {
          ++code_size;
          code_limit <<= 1;
        }
      }
      std::uint32_t length = table_[code].length_minus_one + 1u;
      if (column + length < stored) {
        CopyString(row + column, code);
        column += length;
      } else {
        column = PutOutAcrossRows(code, row, column, stored, row_width, row_advance);
      }
      old_code = code;
      continue;
    }

    if (code == clear_code) {
      next_free = first_free;
      code_size = min_code_size + 1;
      code_limit = 1u << code_size;
      have_old = false;
      common_limit = 0;
      continue;
    }
    if (code == end_code) {
      // Leave the unused bytes of the sub-block to the block loop.
      std::uint32_t from = block_pos - bit_count / 8;
      input.HandBack(block + from, block_length - from);
      return DecodeResult::kEndCode;
    }
    if (!have_old) {
      if (code > clear_code) {  // nothing is in the table yet
        SkipSubBlocks(input);
        return DecodeResult::kInvalidCode;
      }
      column = PutOutAcrossRows(code, row, column, stored, row_width, row_advance);
      old_code = code;
      have_old = true;
      common_limit = next_free;
      continue;
    }
    if (code > next_free || (code == next_free && next_free == 4096)) {
      SkipSubBlocks(input);
      return DecodeResult::kInvalidCode;
    }

    // A code from the table, or the one about to be added (its string is the
    // previous string and that string's first index).
    if (next_free < 4096) {
      std::uint8_t last = code < next_free ? table_[code].first_index : table_[old_code].first_index;
      AddEntry(next_free, old_code, last);
      common_limit = ++next_free;
      if (next_free >= code_limit && code_size < 12) {
        ++code_size;
        code_limit <<= 1;
      }
    }
    std::uint32_t length = table_[code].length_minus_one + 1u;
    if (column + length < stored) {
      CopyString(row + column, code);
      column += length;
    } else {
      column = PutOutAcrossRows(code, row, column, stored, row_width, row_advance);
    }
    old_code = code;
  }
}

}  // namespace gifview
