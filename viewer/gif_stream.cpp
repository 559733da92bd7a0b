/*
 * Turns a byte source into descriptor fields, colour tables and skipped extensions. The parsers
 * take their bytes through StreamInput, which serves handed-back bytes before it asks its reader.
 * A short read is filled up with zeros and sets a flag that stays set, so a parser runs to its end
 * on a cut-off stream and the caller tests ended() afterwards. The image and extension parsers
 * expect the introducer byte to have been read already.
 */
#include "viewer/gif_stream.h"

#include <algorithm>
#include <cstring>

namespace gifview {

std::uint8_t StreamInput::ReadByte() {
  std::uint8_t byte = 0;
  Read(&byte, 1);
  return byte;
}

std::size_t StreamInput::Read(std::uint8_t* bytes, std::size_t count) {
  std::size_t got = 0;
  if (handed_back_pos_ < handed_back_count_) {
    got = std::min(count, handed_back_count_ - handed_back_pos_);
    std::memcpy(bytes, &handed_back_[handed_back_pos_], got);
    handed_back_pos_ += got;
  }
  if (got < count && !ended_) {
    got += reader_(bytes + got, count - got);
  }
  // Taking the last byte does not set the flag; only a request that cannot be met in full does.
  if (got < count) {
    ended_ = true;
    std::memset(bytes + got, 0, count - got);
  }
  return got;
}

void StreamInput::HandBack(const std::uint8_t* bytes, std::size_t count) {
  // Whatever of an earlier hand-back is still unread stays in front.
  std::size_t left = handed_back_count_ - handed_back_pos_;
  // The unread rest is copied out of handed_back_ itself, so the new contents are built in a
  // separate array first.
  std::array<std::uint8_t, 256> joined{};
  count = std::min(count, joined.size());
  left = std::min(left, joined.size() - count);
  std::memcpy(joined.data(), bytes, count);
  std::memcpy(joined.data() + count, &handed_back_[handed_back_pos_], left);
  handed_back_ = joined;
  handed_back_count_ = count + left;
  handed_back_pos_ = 0;
}

std::uint16_t ReadWord(StreamInput& input) {
  std::uint8_t low = input.ReadByte();
  std::uint8_t high = input.ReadByte();
  return static_cast<std::uint16_t>(low | (high << 8));
}

void ReadSignature(StreamInput& input, GifStream& stream) {
  std::uint8_t bytes[6];
  std::size_t got = input.Read(bytes, 6);
  stream.signature.assign(reinterpret_cast<const char*>(bytes), got);
}

bool SignatureAccepted(const std::string& signature) {
  // The length test comes first, so indexes 3 to 5 below are in range even for a signature cut
  // short.
  if (signature.size() != 6 || signature.compare(0, 3, "GIF") != 0) return false;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return digit(signature[3]) && digit(signature[4]) && signature[5] >= 'a' && signature[5] <= 'z';
}

namespace {

void ReadColours(StreamInput& input, ColourTableRecord& table) {
  std::uint8_t bytes[256 * 3];
  // Both callers derive last_index from three bits, so it is at most 255 and 768 bytes suffice.
  // Colours missing from a cut-off stream become black; entries past last_index keep their old
  // values.
  std::size_t size = (table.last_index + 1u) * 3u;
  input.Read(bytes, size);
  for (std::size_t i = 0; i <= table.last_index; ++i) {
    table.colours[i] = RgbColour{bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]};
  }
}

}  // namespace

void ReadScreenDescriptor(StreamInput& input, GifStream& stream) {
  ColourTableRecord& table = stream.colour_tables[0];
  stream.logical_width = ReadWord(input);
  stream.logical_height = ReadWord(input);
  // For example 0xF1 means a table is present, resolution 7 + 1 = 8 and 1 + 1 = 2 bits per pixel,
  // which makes last_index 3.
  std::uint8_t packed = input.ReadByte();
  table.is_screen_table = true;
  table.interlaced = false;
  table.colour_resolution = static_cast<std::uint16_t>(((packed & 0x70) >> 4) + 1);
  table.background = input.ReadByte();
  table.present = (packed & 0x80) != 0;
  table.bits_per_pixel = static_cast<std::uint16_t>((packed & 7) + 1);
  table.last_index = static_cast<std::uint16_t>((1u << table.bits_per_pixel) - 1);
  table.aspect_ratio = input.ReadByte();
  if (table.present) ReadColours(input, table);
}

void ReadImageDescriptor(StreamInput& input, GifStream& stream) {
  // Every image reuses slot 1, so fields its descriptor does not carry are reset. Without a local
  // table, the colours of an earlier image remain in it.
  ColourTableRecord& table = stream.colour_tables[1];
  stream.image_left = ReadWord(input);
  stream.image_top = ReadWord(input);
  stream.image_width = ReadWord(input);
  stream.image_height = ReadWord(input);
  std::uint8_t packed = input.ReadByte();
  table.is_screen_table = false;
  table.aspect_ratio = 0;
  table.colour_resolution = 0;
  table.background = 0;
  table.interlaced = (packed & 0x40) != 0;
  table.present = (packed & 0x80) != 0;
  table.bits_per_pixel = static_cast<std::uint16_t>((packed & 7) + 1);
  table.last_index = static_cast<std::uint16_t>((1u << table.bits_per_pixel) - 1);
  if (table.present) ReadColours(input, table);
}

void SkipExtension(StreamInput& input) {
  input.ReadByte();  // the label
  std::uint8_t block[255];
  for (;;) {
    std::uint8_t length = input.ReadByte();
    if (length == 0) return;  // also where a cut-off stream ends
    input.Read(block, length);
  }
}

}  // namespace gifview
