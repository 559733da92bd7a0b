#pragma once

// The screen row of each decoded image row: straight down, or in the four
// passes of the GIF interlace; doubled pictures take every second row.

#include <cstdint>
#include <optional>

namespace gifview {

class RowOrder {
 public:
  // Starts an image at `top` of `height` rows. The doubled display ends
  // its images at row 480 and steps twice as far.
  void BeginImage(std::uint16_t top, std::uint16_t height, bool interlaced, bool doubled);

  // The screen row for the row just decoded, and moves on to the next.
  // Rows past the image's last one get no screen row (they are dropped
  // instead of being drawn over the image's top rows).
  std::optional<std::uint16_t> TakeRow();

 private:
  std::uint16_t image_top_ = 0;
  std::uint16_t image_bottom_ = 0;
  std::uint16_t image_height_ = 0;
  std::uint32_t rows_taken_ = 0;
  std::uint16_t current_row_ = 0;
  int pass_ = 5;
  bool interlaced_ = false;
  bool doubled_ = false;
};

}  // namespace gifview
