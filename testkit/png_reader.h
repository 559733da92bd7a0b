#pragma once

// Reads PNG files and PNG bytes back as 8-bit RGB, for tests that compare
// pictures.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3, top row first
  bool palette = false;           // stored as palette indices
  int palette_entries = 0;
  // The red, green and blue bytes of one pixel.
  const std::uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// nullopt when the file or bytes are not a readable PNG.
std::optional<PngImage> ReadPngFile(const std::string& path);
std::optional<PngImage> ReadPngBytes(std::string_view bytes);

}  // namespace testkit
