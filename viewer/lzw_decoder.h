#pragma once

// The GIF LZW decoder: turns one image's raster data into rows of colour
// indices. Codes are read least significant bit first across sub-blocks;
// the code table is fixed in size (4096 codes) and lives as long as the
// decoder.
//
// Malformed data is handled the way GIF decoders commonly do:
// - data that does not begin with a clear code decodes as if it did;
// - once the table is full, no more entries are added and decoding goes on;
// - a code above the next free code ends the image (its remaining data
//   sub-blocks are skipped), and so does the end of the data;
// - an end code right after a clear code (or first) ends the image;
// - pixels past the row capacity are decoded and dropped; an image of width
//   0 has no rows.

#include <cstddef>
#include <cstdint>
#include <bit>
#include <functional>

#include "viewer/gif_stream.h"

namespace gifview {

// The RowAdvance hook: called each time a whole image row is in the row
// buffer.
using RowAdvance = std::function<void()>;

enum class DecodeResult {
  kEndCode,             // the end code was read
  kBadMinimumCodeSize,  // the first byte was not 2..8; nothing else read
  kDataEnded,           // the sub-blocks ended (or the stream) before the end code
  kInvalidCode,         // a code not yet in the table
};

static_assert(std::endian::native == std::endian::little, "the code table keeps strings as little-endian words");

class LzwDecoder {
 public:
  // Bytes past `capacity` that DecodeImage may overwrite in `row`.
  static constexpr std::size_t kRowSlack = 16;

  // Decodes the raster data that follows an image descriptor. Rows are
  // `width` pixels; the first `capacity` of each are stored in `row` (which
  // must hold capacity + kRowSlack bytes) and `row_advance` is called after
  // each whole row. After the end code, the unused rest of its sub-block is
  // left for the block loop to read.
  DecodeResult DecodeImage(StreamInput& input, std::uint16_t width, std::uint8_t* row,
                           std::size_t capacity, const RowAdvance& row_advance);

 private:
  // Writes the string of `code` at `out`, 8 bytes at a time: up to 7 bytes
  // after its end are overwritten.
  void CopyString(std::uint8_t* out, std::uint32_t code) const;
  // Puts out the string of `code` from `column` on, across row ends (calling
  // `row_advance` at each); returns the column after it.
  std::uint32_t PutOutAcrossRows(std::uint32_t code, std::uint8_t* row, std::uint32_t column,
                                 std::uint32_t stored, std::uint32_t row_width,
                                 const RowAdvance& row_advance);

  // One code of the table: the last 1..8 indices of its string (those past
  // the last multiple of 8; the first in the lowest byte), the code of the
  // string before those, the string's length - 1 and its first index.
  struct Entry {
    std::uint64_t suffix;
    std::uint16_t prefix;
    std::uint16_t length_minus_one;
    std::uint8_t first_index;
  };
  // Adds the string of `parent` followed by `last` as code `code`. The new
  // entry is built in registers and stored whole, so that reading it back
  // at once never waits on a partly overwritten entry.
  void AddEntry(std::uint32_t code, std::uint32_t parent, std::uint8_t last) {
    const Entry& from = table_[parent];
    std::uint32_t length_minus_one = from.length_minus_one + 1u;
    std::uint32_t shift = (length_minus_one & 7) * 8;
    Entry entry;
    if (shift != 0) {
      entry.suffix = (from.suffix & ~(std::uint64_t{0xFF} << shift)) | (std::uint64_t{last} << shift);
      entry.prefix = from.prefix;
    } else {
      entry.suffix = last;
      entry.prefix = static_cast<std::uint16_t>(parent);
    }
    entry.length_minus_one = static_cast<std::uint16_t>(length_minus_one);
    entry.first_index = from.first_index;
    table_[code] = entry;
  }

  Entry table_[4096] = {};
  // A string that does not fit the rest of the row is built here first.
  std::uint8_t scratch_[4096 + kRowSlack] = {};
  std::uint8_t block_[256] = {};  // the sub-block being read
};

}  // namespace gifview
