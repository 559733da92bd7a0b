#include "viewer/row_order.h"

namespace gifview {
namespace {

// Indexed by pass 1..6: passes 1-4 interlace, 5 straight, 6 past the end.
constexpr int kPassStep[7] = {0, 8, 8, 4, 2, 1, 0};
constexpr int kPassStart[7] = {0, 0, 4, 2, 1, 0, 0};

}  // namespace

void RowOrder::BeginImage(std::uint16_t top, std::uint16_t height, bool interlaced, bool doubled) {
  pass_ = interlaced ? 1 : 5;
  image_top_ = top;
  image_height_ = height;
  image_bottom_ = doubled ? 480 : static_cast<std::uint16_t>(top + height);
  current_row_ = top;
  rows_taken_ = 0;
  interlaced_ = interlaced;
  doubled_ = doubled;
}

std::optional<std::uint16_t> RowOrder::TakeRow() {
  bool past_end = rows_taken_ >= image_height_ || pass_ == 6 || (interlaced_ && pass_ == 5);
  std::optional<std::uint16_t> screen_row;
  if (!past_end) screen_row = current_row_;
  ++rows_taken_;

  int scale = doubled_ ? 2 : 1;
  std::uint32_t next = static_cast<std::uint32_t>(current_row_) + scale * kPassStep[pass_];
  if (next >= image_bottom_) {
    // An interlace pass that starts below the image has no rows: skip it.
    do {
      if (pass_ < 6) ++pass_;
      next = static_cast<std::uint32_t>(image_top_) + scale * kPassStart[pass_];
    } while (pass_ < 5 && next >= image_bottom_);
  }
  current_row_ = static_cast<std::uint16_t>(next);
  return screen_row;
}

}  // namespace gifview
