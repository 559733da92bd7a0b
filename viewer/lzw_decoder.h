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


class LzwDecoder {
 public:
  // Bytes past `capacity` that DecodeImage may overwrite in `row`.
  static constexpr std::size_t kRowSlack = 16;

  // The output buffer is left unset: only what has been decoded is read.
  LzwDecoder() {}

  // Decodes the raster data that follows an image descriptor. Rows are
  // `width` pixels; the first `capacity` of each are stored in `row` (which
  // must hold capacity + kRowSlack bytes) and `row_advance` is called after
  // each whole row. After the end code, the unused rest of its sub-block is
  // left for the block loop to read.
  DecodeResult DecodeImage(StreamInput& input, std::uint16_t width, std::uint8_t* row,
                           std::size_t capacity, const RowAdvance& row_advance);

 private:
  // The decoded pixels are written to `output_` first. A string of up to 8
  // indices is kept whole in the table; a longer one is copied in one move
  // from where it was put out before, or, once that place has been given
  // up, rebuilt from the table. When the buffer fills, its last kKeptOutput
  // bytes (at least the row being built, as rows are at most 65535 wide)
  // move to the start.
  static constexpr std::uint32_t kOutputSize = 256 * 1024;
  static constexpr std::uint32_t kKeptOutput = 64 * 1024;
  // Room past the end for the string that crosses it and the bytes a copy
  // writes past its end.
  static constexpr std::uint32_t kOutputSlack = 4096 + 64;
  static constexpr std::uint32_t kNotHeld = 0xFFFFFFFF;

  // One code of the table: the first 8 indices of its string (the first in
  // the lowest byte, zeros past a shorter string's end), where the string
  // is in the output (or kNotHeld), its length and the code of the string
  // one shorter.
  struct Entry {
    std::uint64_t head;
    std::uint32_t at;
    std::uint16_t length;
    std::uint16_t prefix;
  };

  // Writes the string of `code` at `out` from the table, the longest start
  // of it still held in the output in one move; nothing past its end.
  void RebuildString(std::uint8_t* out, std::uint32_t code, std::uint32_t fill) const;
  // Moves the last kKeptOutput bytes of the output to its start; the table's
  // places move with them. Returns how far they moved.
  std::uint32_t MakeRoom(std::uint32_t fill, std::uint32_t first_free, std::uint32_t next_free);

  Entry table_[4096] = {};
  std::uint8_t last_[4096] = {};  // the last index of each code's string
  std::uint8_t block_[256] = {};  // the sub-block being read
  std::uint8_t output_[kOutputSize + kOutputSlack];
};

}  // namespace gifview
