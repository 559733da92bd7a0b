#pragma once

// The GIF stream as the viewer reads it (GIF87a/GIF89a): the byte source,
// the signature, the logical screen and image descriptors with their colour
// tables, and extensions, which are skipped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace gifview {

// The ByteReader hook: copies up to `count` next bytes of the stream to
// `bytes` and returns how many it copied; fewer only at the end of the
// stream. A read error does not return (the viewer aborts).
using ByteReader = std::function<std::size_t(std::uint8_t* bytes, std::size_t count)>;

// The stream's bytes for the reader and the decoder, all taken through one
// ByteReader. Bytes the decoder fetched but did not use are handed back, so
// that the block loop reads exactly what it would have read byte by byte.
class StreamInput {
 public:
  explicit StreamInput(ByteReader reader) : reader_(std::move(reader)) {}

  // The next byte; 0 once the stream has ended (see ended()).
  std::uint8_t ReadByte();
  // Up to `count` bytes; fewer only when the stream ends.
  std::size_t Read(std::uint8_t* bytes, std::size_t count);
  // Makes `bytes` the next ones read again (at most 256 at a time, and only
  // when the previous hand-back has been read).
  void HandBack(const std::uint8_t* bytes, std::size_t count);
  // The stream ended before a byte that was asked for.
  bool ended() const { return ended_; }

 private:
  ByteReader reader_;
  std::array<std::uint8_t, 256> handed_back_{};
  std::size_t handed_back_count_ = 0;
  std::size_t handed_back_pos_ = 0;
  bool ended_ = false;
};

struct RgbColour {
  std::uint8_t red = 0, green = 0, blue = 0;
};

struct ColourTableRecord {
  std::array<RgbColour, 256> colours{};
  bool present = false;
  std::uint16_t bits_per_pixel = 1;
  std::uint16_t last_index = 1;
  bool is_screen_table = false;
  std::uint16_t background = 0;
  std::uint16_t aspect_ratio = 0;
  std::uint16_t colour_resolution = 0;
  bool interlaced = false;
};

// What the descriptors said so far.
struct GifStream {
  std::string signature;
  std::uint16_t logical_width = 0;
  std::uint16_t logical_height = 0;
  std::uint16_t image_left = 0;
  std::uint16_t image_top = 0;
  std::uint16_t image_width = 0;
  std::uint16_t image_height = 0;
  std::array<ColourTableRecord, 2> colour_tables{};  // [0] global, [1] local
  int active_table = 0;
  bool done = false;
};

constexpr std::uint8_t kImageIntroducer = 0x2C;
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kTrailer = 0x3B;

std::uint16_t ReadWord(StreamInput& input);
// Six bytes into stream.signature (fewer when the stream is shorter).
void ReadSignature(StreamInput& input, GifStream& stream);
// "GIF", two digits, one lower-case letter.
bool SignatureAccepted(const std::string& signature);
void ReadScreenDescriptor(StreamInput& input, GifStream& stream);
void ReadImageDescriptor(StreamInput& input, GifStream& stream);
// Reads one extension after its introducer, up to its zero-length sub-block.
void SkipExtension(StreamInput& input);

}  // namespace gifview
