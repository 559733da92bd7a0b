/*
 * Feeds StreamInput from strings in memory and checks the parsers on whole, cut-off and
 * handed-back input. The reader advances a position kept by the test, so successive parser calls
 * on one stream each continue where the last one stopped.
 */
#include "viewer/gif_stream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace gifview {
namespace {

using namespace std::string_literals;

// The reader keeps a reference to the string and the caller's position pointer, so both must
// outlive the returned StreamInput. Once the string is used up it copies 0 bytes, which
// StreamInput takes as the end.
StreamInput Over(const std::string& bytes, std::size_t* pos) {
  return StreamInput([&bytes, pos](std::uint8_t* out, std::size_t count) {
    std::size_t n = std::min(count, bytes.size() - *pos);
    std::memcpy(out, bytes.data() + *pos, n);
    *pos += n;
    return n;
  });
}

TEST(GifStreamTest, Signatures) {
  // GIF12z passes because the pattern is checked, not a list of versions. In the rejected list,
  // '{' is the character right after 'z' and probes the upper bound.
  for (const char* accepted : {"GIF87a", "GIF89a", "GIF12z"}) EXPECT_TRUE(SignatureAccepted(accepted)) << accepted;
  for (const char* rejected : {"GIF89A", "GIF8xa", "GIF89", "", "gif89a", "GIF89{"}) {
    EXPECT_FALSE(SignatureAccepted(rejected)) << rejected;
  }
}

TEST(GifStreamTest, DescriptorsAndColourTables) {
  // The s suffix applies to the whole joined literal, so its zero bytes survive. Words are low
  // byte first: 40 01 is 0x0140 = 320 and C8 00 is 200.
  std::string bytes = "GIF89a" "\x40\x01\xC8\x00" "\xF1\x05\x31" "\x00\x00\x00" "\xFF\x80\x01"
                      "\x01\x02\x03\x04\x05\x06" "\xC2"s;
  std::size_t pos = 0;
  StreamInput input = Over(bytes, &pos);
  GifStream stream;
  ReadSignature(input, stream);
  ReadScreenDescriptor(input, stream);
  EXPECT_EQ(stream.signature, "GIF89a");
  EXPECT_EQ(stream.logical_width, 320);
  EXPECT_EQ(stream.logical_height, 200);
  const ColourTableRecord& global = stream.colour_tables[0];
  EXPECT_TRUE(global.present);
  EXPECT_EQ(global.bits_per_pixel, 2);
  EXPECT_EQ(global.last_index, 3);
  EXPECT_EQ(global.colour_resolution, 8);
  EXPECT_EQ(global.background, 5);
  EXPECT_EQ(global.aspect_ratio, 0x31);
  EXPECT_TRUE(global.is_screen_table);
  EXPECT_EQ(global.colours[1].red, 0xFF);
  EXPECT_EQ(global.colours[1].green, 0x80);
  EXPECT_EQ(global.colours[1].blue, 0x01);
  EXPECT_EQ(global.colours[3].blue, 0x06);  // the 12 bytes of a 4-colour table

  EXPECT_EQ(input.ReadByte(), 0xC2);  // not an introducer; the loop would skip it
  // 0xC1 sets the local table and interlace bits, and its low bits give 2 bits per pixel: 4
  // colours, hence 12 bytes.
  std::string image = "\x01\x00\x02\x00\x03\x00\x04\x00\xC1"s + std::string(12, '\x22');
  std::size_t image_pos = 0;
  StreamInput image_input = Over(image, &image_pos);
  ReadImageDescriptor(image_input, stream);
  EXPECT_EQ(stream.image_left, 1);
  EXPECT_EQ(stream.image_top, 2);
  EXPECT_EQ(stream.image_width, 3);
  EXPECT_EQ(stream.image_height, 4);
  const ColourTableRecord& local = stream.colour_tables[1];
  EXPECT_TRUE(local.present);
  EXPECT_TRUE(local.interlaced);
  EXPECT_EQ(local.last_index, 3);
  EXPECT_FALSE(local.is_screen_table);
  EXPECT_EQ(local.colours[3].red, 0x22);
  EXPECT_FALSE(image_input.ended());
}

TEST(GifStreamTest, CutOffStreamsEndWithZerosAndSayTheyEnded) {
  std::string bytes = "GIF8";
  std::size_t pos = 0;
  StreamInput input = Over(bytes, &pos);
  GifStream stream;
  ReadSignature(input, stream);
  EXPECT_EQ(stream.signature, "GIF8");
  EXPECT_TRUE(input.ended());
  EXPECT_EQ(input.ReadByte(), 0);

  // The literals are split because a hex escape would otherwise take in the letters after it. The
  // last sub-block claims 5 bytes and has 2; the next length then reads as 0, which ends the loop.
  std::string extension = "\xFE\x03" "abc" "\x05" "de"s;  // cut inside a sub-block
  std::size_t extension_pos = 0;
  StreamInput extension_input = Over(extension, &extension_pos);
  SkipExtension(extension_input);
  EXPECT_TRUE(extension_input.ended());
}

TEST(GifStreamTest, HandedBackBytesComeFirst) {
  std::string bytes = "xyz";
  std::size_t pos = 0;
  StreamInput input = Over(bytes, &pos);
  const std::uint8_t back[] = {'a', 'b'};
  input.HandBack(back, 2);
  std::uint8_t got[4];
  // One call is served from both sources: two handed-back bytes, then two from the reader.
  EXPECT_EQ(input.Read(got, 4), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 4), "abxy");
  EXPECT_EQ(input.ReadByte(), 'z');
  EXPECT_FALSE(input.ended());
  EXPECT_EQ(input.ReadByte(), 0);
  EXPECT_TRUE(input.ended());
}

}  // namespace
}  // namespace gifview
