/*
 * Decodes a PNG with libpng's simplified API: either entry point reads the header from its source,
 * then Finish converts the pixels to packed RGB.
 */
#include "testkit/png_reader.h"

#include <png.h>

namespace testkit {

namespace {

// The palette facts must be taken before the format is overwritten, as PNG_FORMAT_RGB has no
// colour-map flag. PNG_IMAGE_SIZE then counts three bytes a pixel: 12 for a 2 x 2 image.
std::optional<PngImage> Finish(png_image& image) {
  PngImage result;
  result.palette = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  result.palette_entries = result.palette ? static_cast<int>(image.colormap_entries) : 0;
  image.format = PNG_FORMAT_RGB;
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  result.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return result;
}

}  // namespace

std::optional<PngImage> ReadPngFile(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  return Finish(image);
}

std::optional<PngImage> ReadPngBytes(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  return Finish(image);
}

}  // namespace testkit
