/*
 * Feeds the LZW decoder code streams built in memory and compares the result, the rows handed out
 * and the bytes left unread. Codes are packed into bits, cut into sub-blocks and run through a new
 * decoder each time, so no decoder state passes from one check to the next. The expected pixels
 * are written by hand, are the input given to an encoder, or come from a second, plain decoder run
 * over random codes. Those random codes stay valid only while their generator counts table entries
 * exactly as the decoder does.
 */
#include "viewer/lzw_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "viewer/test_support.h"

namespace gifview {
namespace {

using testing::CodeWidths;
using testing::EncodeLzw;
using testing::PackCodes;
using testing::SubBlocks;

// Only whole rows get into `rows`, each cut to the row capacity; pixels of an unfinished last row
// show up nowhere.
struct Decoded {
  DecodeResult result;
  std::vector<std::vector<std::uint8_t>> rows;
  std::vector<std::uint8_t> rest;  // what the block loop reads afterwards
};

Decoded Decode(const std::vector<std::uint8_t>& data, std::uint16_t width, std::size_t capacity = 2048) {
  std::size_t pos = 0;
  StreamInput input([&](std::uint8_t* bytes, std::size_t count) {
    std::size_t n = std::min(count, data.size() - pos);
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    // A count of 0 tells the input that the data is over.
    if (n > 0) std::memcpy(bytes, data.data() + pos, n);
    pos += n;
    return n;
  });
  std::vector<std::uint8_t> row(capacity + LzwDecoder::kRowSlack);
  // On the heap because the object is large: 256 KiB of output and a 64 KiB table, besides the
  // smaller arrays.
  auto decoder = std::make_unique<LzwDecoder>();
  Decoded decoded;
  std::size_t stored = std::min<std::size_t>(width, capacity);
  decoded.result = decoder->DecodeImage(input, width, row.data(), capacity, [&] {
    // The decoder reuses `row` for the next row, so the pixels are copied out during the call.
    decoded.rows.emplace_back(row.begin(), row.begin() + stored);
  });
  for (;;) {
    std::uint8_t byte = input.ReadByte();
    // Asked after the read and before the byte is kept, so that the read that meets the end adds
    // nothing to `rest`.
    if (input.ended()) break;
    decoded.rest.push_back(byte);
  }
  return decoded;
}

// Raster data: the minimum code size, then the codes in sub-blocks, then `after`.
std::vector<std::uint8_t> Raster(int min_code_size, const std::vector<int>& codes,
                                 std::size_t block = 255, std::vector<std::uint8_t> after = {0x3B}) {
  std::vector<std::uint8_t> data{static_cast<std::uint8_t>(min_code_size)};
  // The widths have to grow at the same codes as the decoder's, or all later codes are read from
  // the wrong bits. For minimum code size 2 they start at 3 bits.
  std::vector<std::uint8_t> blocks = SubBlocks(PackCodes(codes, CodeWidths(codes, min_code_size)), block);
  data.insert(data.end(), blocks.begin(), blocks.end());
  data.insert(data.end(), after.begin(), after.end());
  return data;
}

std::vector<std::uint8_t> Flatten(const std::vector<std::vector<std::uint8_t>>& rows) {
  std::vector<std::uint8_t> all;
  for (const auto& row : rows) all.insert(all.end(), row.begin(), row.end());
  return all;
}

using Bytes = std::vector<std::uint8_t>;

TEST(LzwDecoderTest, SmallStreams) {
  // Minimum code size 2: clear 4, end 5, first free code 6.
  struct Case {
    const char* name;
    std::vector<int> codes;
    std::uint16_t width;
    DecodeResult result;
    Bytes pixels;  // rows joined
  };
  // In {4, 1, 2, 6, 7, 5} the 2 adds entry 6 = 1 2, and the 6 adds entry 7 = 2 1, so the pixels
  // are 1, 2, 1 2, 2 1. In {4, 1, 2, 3} the codes take 12 bits of two bytes; the width is 4 by
  // then, so the 4 bits left over are read as one more code, whose pixels must not make a row.
  const Case cases[] = {
      {"special code: previous string and its first index", {4, 1, 6, 5}, 3, DecodeResult::kEndCode, {1, 1, 1}},
      {"table strings", {4, 1, 2, 6, 7, 5}, 6, DecodeResult::kEndCode, {1, 2, 1, 2, 2, 1}},
      {"no leading clear code: the first code adds no entry", {1, 2, 6, 5}, 4, DecodeResult::kEndCode, {1, 2, 1, 2}},
      {"two clear codes in a row", {4, 4, 3, 5}, 1, DecodeResult::kEndCode, {3}},
      {"end code first", {5, 1, 1}, 1, DecodeResult::kEndCode, {}},
      {"end code right after a clear code", {4, 1, 4, 5, 2}, 1, DecodeResult::kEndCode, {1}},
      {"code above the next free code ends the image", {4, 1, 2, 3, 9, 1}, 2, DecodeResult::kInvalidCode, {1, 2}},
      {"table code before any string", {4, 6, 5}, 1, DecodeResult::kInvalidCode, {}},
      {"data ends before the end code; the last part row is not drawn", {4, 1, 2, 3}, 3, DecodeResult::kDataEnded, {1, 2, 3}},
      {"width 0 draws nothing", {4, 1, 2, 6, 5}, 0, DecodeResult::kEndCode, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded decoded = Decode(Raster(2, c.codes), c.width);
    EXPECT_EQ(decoded.result, c.result);
    EXPECT_EQ(Flatten(decoded.rows), c.pixels);
  }
}

TEST(LzwDecoderTest, MinimumCodeSizeOutsideTwoToEightReadsNothingMore) {
  for (int size : {0, 1, 9, 12}) {
    Decoded decoded = Decode({static_cast<std::uint8_t>(size), 2, 0x44, 0x01, 0x00, 0x3B}, 4);
    EXPECT_EQ(decoded.result, DecodeResult::kBadMinimumCodeSize) << size;
    EXPECT_EQ(decoded.rest, (Bytes{2, 0x44, 0x01, 0x00, 0x3B})) << size;
  }
}

TEST(LzwDecoderTest, RestOfTheSubBlockAfterTheEndCodeIsLeftUnread) {
  std::vector<int> codes{4, 1, 5};
  Bytes packed = PackCodes(codes, CodeWidths(codes, 2));  // 9 bits: two bytes
  // The sub-block's length also covers the three bytes after the codes. The decoder loads all 5
  // bytes (40 bits) and uses 9, which leaves 31 bits, or 3 whole bytes, to hand back.
  Bytes data{2, static_cast<std::uint8_t>(packed.size() + 3)};
  data.insert(data.end(), packed.begin(), packed.end());
  data.insert(data.end(), {0x2C, 0x21, 0x07, 0x00, 0x3B});
  Decoded decoded = Decode(data, 1);
  EXPECT_EQ(decoded.result, DecodeResult::kEndCode);
  EXPECT_EQ(decoded.rest, (Bytes{0x2C, 0x21, 0x07, 0x00, 0x3B}));
}

TEST(LzwDecoderTest, InvalidCodeSkipsTheImagesRemainingSubBlocks) {
  // After 4 and 1 the next free code is 6, so 7 is invalid. It lies in the first two-byte
  // sub-block; the others and the zero length must be read too, which leaves only 0x3B.
  Decoded decoded = Decode(Raster(2, {4, 1, 7, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 2, {0x3B}), 1);
  EXPECT_EQ(decoded.result, DecodeResult::kInvalidCode);
  EXPECT_EQ(decoded.rest, (Bytes{0x3B}));
}

TEST(LzwDecoderTest, FullTableWithoutClearKeepsDecodingThenDeferredClear) {
  // Literals only: each adds an entry; entry 5 + i is literal i-1 then i.
  std::vector<int> codes{4};
  Bytes expected;
  for (int i = 0; i < 4200; ++i) {
    int literal = (i * 7 + i / 5) % 4;
    codes.push_back(literal);
    expected.push_back(static_cast<std::uint8_t>(literal));
  }
  // The last entry, 4095, was made by literals 4089 and 4090; later codes add nothing.
  codes.push_back(4095);
  expected.push_back(expected[4089]);
  expected.push_back(expected[4090]);
  codes.insert(codes.end(), {4, 3, 2, 6, 5});  // after a clear: 3-bit codes again
  expected.insert(expected.end(), {3, 2, 3, 2});
  std::vector<int> widths = CodeWidths(codes, 2);
  // Index 4200 is the last literal, 4201 the code 4095, 4202 the clear code, still 12 bits wide,
  // and 4203 the first code after it.
  EXPECT_EQ(widths[4200], 12);
  EXPECT_EQ(widths[4203], 3);

  Decoded decoded = Decode(Raster(2, codes), 1);
  EXPECT_EQ(decoded.result, DecodeResult::kEndCode);
  EXPECT_EQ(Flatten(decoded.rows), expected);
}

TEST(LzwDecoderTest, CodeWidthGrowsToTwelveAndNoFurther) {
  std::vector<int> codes{4};
  for (int i = 0; i < 5000; ++i) codes.push_back(i % 4);
  codes.push_back(5);
  std::vector<int> widths = CodeWidths(codes, 2);
  // Width 3 up to the code that makes entry 7, 4 until entry 15, ...
  EXPECT_EQ(widths[3], 3);
  EXPECT_EQ(widths[4], 4);
  EXPECT_EQ(widths[11], 4);
  EXPECT_EQ(widths[12], 5);
  EXPECT_EQ(widths.back(), 12);
  Decoded decoded = Decode(Raster(2, codes), 1000);
  Bytes drawn = Flatten(decoded.rows);
  ASSERT_EQ(drawn.size(), 5000u);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(drawn[i], i % 4) << i;
}

TEST(LzwDecoderTest, RoundTripsAcrossRowsSubBlocksAndTableResets) {
  std::mt19937 random(42);
  for (int min_code_size : {2, 4, 8}) {
    // Sub-blocks of 1 and 7 bytes are loaded byte by byte, as the eight-byte load needs 8 bytes
    // left in the block; 255 reaches both ways. With one byte per sub-block, every code wider than
    // 8 bits spans sub-blocks.
    for (std::size_t block : {1, 7, 255}) {
      SCOPED_TRACE("min code size " + std::to_string(min_code_size) + ", block " + std::to_string(block));
      const std::uint16_t width = 317;
      // These 30749 pixels never fill the decoder's 262144-byte output, so its contents are not
      // moved in this test.
      Bytes pixels(width * 97);
      // Runs of repeated colours make long strings that cross row ends.
      int colours = 1 << min_code_size;
      for (std::size_t i = 0; i < pixels.size();) {
        std::size_t run = random() % 40 + 1;
        auto colour = static_cast<std::uint8_t>(random() % colours);
        for (std::size_t k = 0; k < run && i < pixels.size(); ++k) pixels[i++] = colour;
      }
      Decoded decoded = Decode(Raster(min_code_size, EncodeLzw(pixels, min_code_size), block), width);
      EXPECT_EQ(decoded.result, DecodeResult::kEndCode);
      EXPECT_EQ(Flatten(decoded.rows), pixels);
      EXPECT_EQ(decoded.rest, (Bytes{0x00, 0x3B}));  // the terminating sub-block is the loop's
    }
  }
}

TEST(LzwDecoderTest, RowsWiderThanTheBufferAreClipped) {
  const std::uint16_t width = 3000;
  Bytes pixels(width * 2);
  // The pattern repeats every 48 pixels, which does not divide 3000: the second row starts with
  // index 8, the first with 0. A second row taken from the wrong place, such as pixel 2048 (index
  // 10), would differ.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i / 3) % 16);
  Decoded decoded = Decode(Raster(4, EncodeLzw(pixels, 4)), width, 2048);
  ASSERT_EQ(decoded.rows.size(), 2u);
  EXPECT_EQ(decoded.rows[0], Bytes(pixels.begin(), pixels.begin() + 2048));
  EXPECT_EQ(decoded.rows[1], Bytes(pixels.begin() + 3000, pixels.begin() + 5048));
}

TEST(LzwDecoderTest, StreamCutOffInsideASubBlock) {
  Bytes pixels(40, 0);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 3);
  Bytes data = Raster(2, EncodeLzw(pixels, 2), 255, {});
  // The last cut drops only the terminating zero length. The result is not compared, as it depends
  // on the cut; what must hold is that the rows drawn are a correct start of the image.
  for (std::size_t cut = 0; cut < data.size(); ++cut) {
    Decoded decoded = Decode(Bytes(data.begin(), data.begin() + cut), 8);
    Bytes drawn = Flatten(decoded.rows);
    EXPECT_EQ(drawn, Bytes(pixels.begin(), pixels.begin() + drawn.size())) << cut;
    EXPECT_TRUE(decoded.rest.empty());
  }
}

}  // namespace
}  // namespace gifview

namespace gifview {
namespace {

using testing::CodeWidths;
using testing::PackCodes;
using testing::SubBlocks;

// The table's rules with one whole string per code: what any valid stream
// decodes to.
Bytes ReferencePixels(const std::vector<int>& codes, int min_code_size) {
  const int clear = 1 << min_code_size;
  std::vector<Bytes> table;
  auto reset = [&] {
    // The clear and end codes get empty strings, so that a code is its own index in the table and
    // the next free code is always table.size().
    table.assign(clear + 2, Bytes{});
    for (int c = 0; c < clear; ++c) table[c] = Bytes{static_cast<std::uint8_t>(c)};
  };
  reset();
  Bytes pixels;
  int previous = -1;
  for (int code : codes) {
    if (code == clear) {
      reset();
      previous = -1;
      continue;
    }
    if (code == clear + 1) break;
    Bytes string;
    if (code < static_cast<int>(table.size())) {
      string = table[code];
    } else {
      // The code about to be added: its string is the previous one and that string's first index.
      // This needs a previous code, so the first code after a clear must be a literal.
      string = table[previous];
      string.push_back(table[previous][0]);
    }
    // The first code after a clear has nothing to extend and adds no entry; a full table stays as
    // it is until the next clear.
    if (previous >= 0 && table.size() < 4096) {
      Bytes entry = table[previous];
      entry.push_back(string[0]);
      table.push_back(entry);
    }
    pixels.insert(pixels.end(), string.begin(), string.end());
    previous = code;
  }
  return pixels;
}

// The make-up of one random stream. `codes` counts the clear codes drawn on the way, but not the
// first clear code or the end code.
struct StreamShape {
  int min_code_size;
  double clear_chance;  // per code; 0 keeps the full table to the end
  int codes;
  // Per code, the chance of one of the newest codes (the one about to be
  // added among them): the strings then grow long.
  double newest_chance;
};

// A valid code stream: clear code first, end code last.
std::vector<int> RandomCodes(std::mt19937& random, const StreamShape& shape) {
  const int clear = 1 << shape.min_code_size;
  std::uniform_real_distribution<double> chance(0, 1);
  std::vector<int> codes{clear};
  // Keeps step with the decoder's next free code; if it ran ahead, the stream would hold codes the
  // decoder rejects.
  int next_free = clear + 2;
  bool have_previous = false;
  for (int i = 0; i < shape.codes; ++i) {
    if (chance(random) < shape.clear_chance) {
      codes.push_back(clear);
      next_free = clear + 2;
      have_previous = false;
      continue;
    }
    int code;
    if (!have_previous) {
      // Right after a clear only the literals have strings.
      code = static_cast<int>(random() % clear);
    } else if (chance(random) < shape.newest_chance) {
      int newest = next_free < 4096 ? next_free : 4095;
      // With next_free at 10 this picks 7 to 10, where 10 is the entry this very code will add.
      // Extending the newest strings again and again is what makes them long.
      code = std::max(clear + 2, newest - static_cast<int>(random() % 4));
      if (code >= next_free && next_free == 4096) code = 4095;
      if (code > next_free) code = next_free;
    } else {
      code = static_cast<int>(random() % next_free);
      // These two would clear the table or end the stream, while next_free went on counting.
      if (code == clear || code == clear + 1) code = 0;
    }
    if (have_previous && next_free < 4096) ++next_free;
    have_previous = true;
    codes.push_back(code);
  }
  codes.push_back(clear + 1);
  return codes;
}

TEST(LzwDecoderTest, LongStringsAgreeWithTheTableRules) {
  struct Case {
    const char* name;
    StreamShape shape;
    std::uint16_t width;
    std::size_t capacity;
    std::size_t block;
  };
  const Case cases[] = {
      {"frequent clear codes, narrow rows", {2, 0.002, 20000, 0.5}, 7, 2048, 255},
      {"long strings across rows wider than the buffer", {4, 0.0005, 20000, 0.7}, 3001, 2048, 7},
      {"one index per sub-block", {3, 0.001, 5000, 0.6}, 64, 2048, 1},
      {"full table kept to the end: strings put out long before", {8, 0, 60000, 0.05}, 640, 2048, 255},
      {"full table, long strings, deferred clear", {5, 0.00002, 60000, 0.3}, 1023, 100, 255},
      {"widest rows, the output moved while one is built", {8, 0.0001, 60000, 0.6}, 65535, 2048, 255},
  };
  // One generator serves all the cases in turn, so adding, changing or moving a case changes the
  // streams of those after it. The standard does not fix the distribution's algorithm, so streams
  // may also differ between standard libraries.
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> codes = RandomCodes(random, c.shape);
    Bytes pixels = ReferencePixels(codes, c.shape.min_code_size);
    Bytes data{static_cast<std::uint8_t>(c.shape.min_code_size)};
    Bytes blocks = SubBlocks(PackCodes(codes, CodeWidths(codes, c.shape.min_code_size)), c.block);
    data.insert(data.end(), blocks.begin(), blocks.end());

    Decoded decoded = Decode(data, c.width, c.capacity);

    EXPECT_EQ(decoded.result, DecodeResult::kEndCode);
    Bytes expected;
    std::size_t stored = std::min<std::size_t>(c.width, c.capacity);
    // Only whole rows are expected, each cut to `stored`: at width 1023 and capacity 100, pixels 0
    // to 99, then 1023 to 1122. A width of 0 would never leave this loop.
    for (std::size_t start = 0; start + c.width <= pixels.size(); start += c.width) {
      expected.insert(expected.end(), pixels.begin() + start, pixels.begin() + start + stored);
    }
    ASSERT_EQ(Flatten(decoded.rows).size(), expected.size());
    EXPECT_TRUE(Flatten(decoded.rows) == expected);
  }
}

}  // namespace
}  // namespace gifview
