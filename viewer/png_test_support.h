/*
 * Loads a PNG file through libpng's simplified API as 8-bit RGB, so that tests can look up single
 * pixels. Check `ok` before using At: a failed read may leave the size set.
 */
#pragma once

// Reading the PNG files gifview writes, for the end-to-end tests.

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gifview::testing {

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // top row first
  bool ok = false;
  // No range check; at width 10, pixel (2, 1) starts at byte 36.
  const std::uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

inline RgbPicture ReadPng(const std::string& path) {
  RgbPicture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  // Stride 0 means rows without padding, as At expects.
  picture.ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
  return picture;
}

}  // namespace gifview::testing
