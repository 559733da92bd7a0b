#include "viewer/lzw_decoder.h"

#include <algorithm>
#include <cstring>

namespace gifview {

namespace {

// Copies `length` bytes to `to` from `from`, which ends at or before `to`,
// 32 bytes at a time: up to 31 bytes past the end are overwritten and read.
// Each piece is read whole before it is written; where the two overlap, only
// bytes past `length` are read after being written.
inline void CopyEarlier(std::uint8_t* to, const std::uint8_t* from, std::uint32_t length) {
  if (length > 512) {
    std::memcpy(to, from, length);
    return;
  }
  std::uint32_t done = 0;
  do {
    std::uint8_t piece[32];
    std::memcpy(piece, from + done, 32);
    std::memcpy(to + done, piece, 32);
    done += 32;
  } while (done < length);
}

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

void LzwDecoder::RebuildString(std::uint8_t* out, std::uint32_t code, std::uint32_t fill) const {
  // The last indices one by one, up to a start that is held or kept whole.
  while (table_[code].length > 8 && table_[code].at >= fill) {
    out[table_[code].length - 1] = last_[code];
    code = table_[code].prefix;
  }
  const Entry& start = table_[code];
  if (start.length > 8) {
    std::memcpy(out, output_ + start.at, start.length);
  } else {
    std::memcpy(out, &start.head, start.length);
  }
}

std::uint32_t LzwDecoder::MakeRoom(std::uint32_t fill, std::uint32_t first_free, std::uint32_t next_free) {
  const std::uint32_t shift = fill - kKeptOutput;
  std::memmove(output_, output_ + shift, kKeptOutput);
  for (std::uint32_t code = first_free; code < next_free; ++code) {
    std::uint32_t& at = table_[code].at;
    at = at != kNotHeld && at >= shift ? at - shift : kNotHeld;
  }
  return shift;
}

DecodeResult LzwDecoder::DecodeImage(StreamInput& input, std::uint16_t width, std::uint8_t* row,
                                     std::size_t capacity, const RowAdvance& row_advance) {
  const std::uint32_t min_code_size = input.ReadByte();
  if (min_code_size < 2 || min_code_size > 8) return DecodeResult::kBadMinimumCodeSize;

  const std::uint32_t clear_code = 1u << min_code_size;
  const std::uint32_t end_code = clear_code + 1;
  const std::uint32_t first_free = clear_code + 2;
  for (std::uint32_t c = 0; c < clear_code; ++c) {
    table_[c] = Entry{c, kNotHeld, 1, 0};
    last_[c] = static_cast<std::uint8_t>(c);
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

  // The output holds the image's latest pixels up to `fill`.
  std::uint8_t* const output = output_;
  std::uint32_t fill = 0;
  // The row being built: where it starts and ends in the output.
  const std::uint32_t row_width = width;
  const std::uint32_t stored = static_cast<std::uint32_t>(std::min<std::size_t>(width, capacity));
  std::uint32_t row_start = 0;
  std::uint32_t row_end = row_width;
  // The next fill that ends a row or the room in the output.
  std::uint32_t boundary = row_width == 0 ? kOutputSize : std::min(row_end, kOutputSize);

  // The string put out last, which the next entry extends.
  std::uint32_t old_code = 0;
  std::uint64_t old_head = 0;
  std::uint32_t old_at = 0;
  std::uint32_t old_length = 0;
  bool have_old = false;  // false at the start and after a clear code
  // Codes below this take the common path: next_free once a previous code
  // exists, else 0 (every code is then special).
  std::uint32_t common_limit = 0;

  // Hands out every row the output now completes and makes room when it is full.
  auto cross_boundary = [&]() __attribute__((always_inline)) {
    if (row_width != 0) {
      while (fill >= row_end) {
        std::memcpy(row, output + row_start, stored);
        row_advance();
        row_start = row_end;
        row_end += row_width;
      }
    }
    if (fill >= kOutputSize) {
      std::uint32_t shift = MakeRoom(fill, first_free, next_free);
      fill -= shift;
      old_at -= shift;
      row_start -= shift;
      row_end -= shift;
    }
    boundary = row_width == 0 ? kOutputSize : std::min(row_end, kOutputSize);
  };

  // Counts the string of `code` just written at `fill` as put out.
  auto put_out_at_fill = [&](std::uint32_t code, const Entry& entry) __attribute__((always_inline)) {
    old_code = code;
    old_head = entry.head;
    old_at = fill;
    old_length = entry.length;
    fill += entry.length;
    if (fill >= boundary) cross_boundary();
  };

  // Puts out the string of a code in the table.
  auto put_out = [&](std::uint32_t code, const Entry& entry) __attribute__((always_inline)) {
    std::uint8_t* out = output + fill;
    if (entry.length <= 8) {
      std::memcpy(out, &entry.head, 8);
    } else if (__builtin_expect(entry.at < fill, 1)) {
      CopyEarlier(out, output + entry.at, entry.length);
    } else {
      RebuildString(out, code, fill);
      table_[code].at = fill;
    }
    put_out_at_fill(code, entry);
  };

  // Adds the previous string followed by `last` to the table.
  auto add_entry = [&](std::uint8_t last) __attribute__((always_inline)) {
    std::uint64_t head = old_length < 8 ? old_head | std::uint64_t{last} << (old_length * 8) : old_head;
    table_[next_free] = Entry{head, old_at, static_cast<std::uint16_t>(old_length + 1), static_cast<std::uint16_t>(old_code)};
    last_[next_free] = last;
    common_limit = ++next_free;
    if (next_free >= code_limit && code_size < 12) {
      ++code_size;
      code_limit <<= 1;
    }
  };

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
      const Entry entry = table_[code];
      if (next_free < 4096) add_entry(static_cast<std::uint8_t>(entry.head));
      put_out(code, entry);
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
      put_out(code, table_[code]);
      have_old = true;
      common_limit = next_free;
      continue;
    }
    if (code > next_free || (code == next_free && next_free == 4096)) {
      SkipSubBlocks(input);
      return DecodeResult::kInvalidCode;
    }

    // The code about to be added: the previous string and its first index.
    // Copied whole from the output, the string would overrun its own end:
    // the previous string is copied and the index written after it.
    const std::uint8_t old_first = static_cast<std::uint8_t>(old_head);
    add_entry(old_first);
    const Entry& entry = table_[code];
    if (entry.length <= 8) {
      put_out(code, entry);
      continue;
    }
    std::uint8_t* out = output + fill;
    if (old_length <= 8) {
      std::memcpy(out, &old_head, 8);
    } else {
      CopyEarlier(out, output + old_at, old_length);
    }
    out[old_length] = old_first;
    put_out_at_fill(code, entry);
  }
}

}  // namespace gifview
