/*
 * Turns a monitor picture into PNG bytes held in a string, by way of libpng. An RGB picture is
 * checked for size and reduced to a palette when it has at most 256 colours, else written as plain
 * RGB; a picture of numbered pixels gets its palette from the numbers it uses. Both EncodePng
 * overloads share Encode, where a PngSink gathers the output and the first error text. libpng
 * reports errors by a long jump back into Encode, which turns it into a false result.
 */
#include "platform/present/png_file.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <iterator>
#include <algorithm>
#include <vector>

namespace present {

namespace {

// Where the encoder's bytes go, and why it failed.
struct PngSink {
  std::string* bytes = nullptr;
  std::string message;
};

void AppendBytes(png_structp png, png_bytep bytes, png_size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->bytes->append(reinterpret_cast<const char*>(bytes), size);
}

// The bytes are already in the string. A null flush function would make libpng fall back on its
// own, which takes the io pointer for a FILE.
void FlushBytes(png_structp) {}

// libpng's error handler must not return, so this ends in the jump to the setjmp in Encode. The
// text is copied into the sink first because the sink outlives the jump.
void OnPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  if (sink->message.empty()) sink->message = message;
  png_longjmp(png, 1);
}

// Swallows warnings, which libpng would otherwise print to standard error.
void OnPngWarning(png_structp, png_const_charp) {}

// The cast comes before the multiplications so that they run in size_t and not in int. A 640 by
// 400 picture needs 768000 bytes; surplus bytes are allowed.
bool WholePicture(const pc::MonitorPicture& picture) {
  return picture.width > 0 && picture.height > 0 &&
         picture.rgb.size() >= static_cast<std::size_t>(picture.width) * picture.height * 3;
}

}  // namespace

// Gives each new colour the next palette entry, in order of first appearance. Returns false at the
// 257th colour, leaving `indexed` half filled and without its new palette, so the caller must then
// ignore it.
bool IndexPicture(const pc::MonitorPicture& picture, IndexedPicture* indexed) {
  indexed->width = picture.width;
  indexed->height = picture.height;
  std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
  indexed->indices.resize(pixels);
  // Open addressing on the colour: at most 256 colours in 4096 slots keep
  // the probes short, and the table stays small enough to clear at once.
  constexpr std::uint32_t kSlotBits = 12;
  constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
  std::uint16_t entry_of[1u << kSlotBits] = {};  // entry + 1, 0 for an empty slot
  std::uint32_t colours[256];
  std::size_t count = 0;
  const std::uint8_t* rgb = picture.rgb.data();
  std::uint8_t* index = indexed->indices.data();
  for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
    std::uint32_t colour = (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
    // Multiplicative hashing: the top 12 bits of the 32-bit product choose the slot. Colour
    // 0x000001 lands in slot 2531, colour 0 in slot 0.
    std::uint32_t slot = (colour * 2654435761u) >> (32 - kSlotBits);
    for (;;) {
      std::uint16_t entry = entry_of[slot];
      if (entry == 0) {
        if (count == 256) return false;
        colours[count] = colour;
        // Storing entry + 1 keeps 0 free to mean empty; the last entry is stored as 256, which is
        // why the table is 16 bits wide.
        entry_of[slot] = static_cast<std::uint16_t>(++count);
        index[i] = static_cast<std::uint8_t>(count - 1);
        break;
      }
      if (colours[entry - 1] == colour) {
        index[i] = static_cast<std::uint8_t>(entry - 1);
        break;
      }
      // Taken slot of another colour: try the next, wrapping from 4095 to 0. The loop ends because
      // at most 256 slots are ever filled.
      slot = (slot + 1) & kSlotMask;
    }
  }
  indexed->palette.resize(count * 3);
  for (std::size_t e = 0; e < count; ++e) {
    indexed->palette[e * 3] = static_cast<std::uint8_t>(colours[e] >> 16);
    indexed->palette[e * 3 + 1] = static_cast<std::uint8_t>(colours[e] >> 8);
    indexed->palette[e * 3 + 2] = static_cast<std::uint8_t>(colours[e]);
  }
  return true;
}

// Cannot run out of entries, since 8-bit numbers name at most 256 colours. If numbers 7 and 0 show
// the same colour, pixels 7, 0, 7 become indices 0, 0, 0 with a single palette entry.
void IndexPicture(const pc::NumberedPicture& picture, IndexedPicture* indexed) {
  indexed->width = picture.width;
  indexed->height = picture.height;
  const std::size_t pixels = picture.numbers.size();
  indexed->indices.resize(pixels);
  indexed->palette.clear();
  // A number's entry is found once, at its first pixel; numbers showing the
  // same colour share it.
  std::int16_t entry_of[256];
  std::fill(std::begin(entry_of), std::end(entry_of), std::int16_t{-1});
  const std::uint8_t* number = picture.numbers.data();
  std::uint8_t* index = indexed->indices.data();
  for (std::size_t i = 0; i < pixels; ++i) {
    std::int16_t entry = entry_of[number[i]];
    if (entry < 0) {
      const auto& rgb = picture.colours[number[i]];
      const auto count = static_cast<std::int16_t>(indexed->palette.size() / 3);
      for (entry = 0; entry < count; ++entry) {
        if (std::equal(rgb.begin(), rgb.end(), &indexed->palette[entry * 3])) break;
      }
      if (entry == count) indexed->palette.insert(indexed->palette.end(), rgb.begin(), rgb.end());
      entry_of[number[i]] = entry;
    }
    index[i] = static_cast<std::uint8_t>(entry);
  }
}

namespace {

// A palette picture when `indexed`, else the RGB rows of `rgb`.
bool Encode(int width, int height, const IndexedPicture* indexed, const std::uint8_t* rgb, std::string* png_bytes,
            std::string* error) {
  const bool palette = indexed != nullptr;
  PngSink sink;
  sink.bytes = png_bytes;
  // Cleared because AppendBytes only appends. After a failure the string may hold the start of a
  // PNG.
  png_bytes->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, OnPngWarning);
  if (png == nullptr) {
    *error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *error = "out of memory";
    return false;
  }
  // Both vectors are constructed before setjmp, so the jump out of libpng skips no destructor of
  // theirs.
  std::vector<png_bytep> rows(height);
  std::vector<png_color> colours;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = sink.message;
    return false;
  }
  png_set_write_fn(png, &sink, AppendBytes, FlushBytes);
  // Eight bits per sample even for a small palette, so that each index fills a byte and the rows
  // can point straight into the picture.
  png_set_IHDR(png, info, width, height, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Measured on flat and dithered adapter pictures: run-length matching at
  // level 1 with the Sub filter is the fastest that still compresses (flat
  // pictures come out smaller than with the default strategy).
  png_set_filter(png, PNG_FILTER_TYPE_BASE, palette ? PNG_FILTER_SUB : PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  if (palette) {
    for (std::size_t i = 0; i < indexed->palette.size(); i += 3) {
      colours.push_back({indexed->palette[i], indexed->palette[i + 1], indexed->palette[i + 2]});
    }
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  }
  for (int y = 0; y < height; ++y) {
    // libpng's row type is not const, but writing with the identity transform only reads the rows.
    rows[y] = palette ? const_cast<png_bytep>(indexed->indices.data() + static_cast<std::size_t>(y) * width)
                      : const_cast<png_bytep>(rgb + static_cast<std::size_t>(y) * width * 3);
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodePng(const pc::MonitorPicture& picture, std::string* png_bytes, std::string* error) {
  if (!WholePicture(picture)) {
    *error = "no picture";
    return false;
  }
  IndexedPicture indexed;
  const bool palette = IndexPicture(picture, &indexed);
  return Encode(picture.width, picture.height, palette ? &indexed : nullptr, picture.rgb.data(), png_bytes, error);
}

// The caller must supply at least width * height indices and a palette of whole triples; neither
// is checked here.
bool EncodePng(const IndexedPicture& picture, std::string* png_bytes, std::string* error) {
  return Encode(picture.width, picture.height, &picture, nullptr, png_bytes, error);
}

}  // namespace present
