#include "platform/present/window_presenter.h"

namespace present {

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}

void WindowPresenter::Refresh(bool complete) {
  std::uint64_t generation = machine_.DisplayGeneration();
  auto now = std::chrono::steady_clock::now();
  bool changed = !drawn_ || generation != shown_generation_;
  if (complete && !complete_) {
    complete_ = true;
    if (!changed && window_.is_open()) window_.SetTitle(title_);
  }
  if (!changed) return;
  if (!complete && drawn_ && now - last_draw_ < kRedrawInterval) return;
  pc::MonitorPicture picture = machine_.Monitor();
  TintPicture(tint_, &picture);
  shown_generation_ = generation;
  if (!picture.graphics) {
    drawn_ = true;  // nothing of a text mode is shown; look again when it changes
    return;
  }
  // The window opens with the title of the state it shows.
  if (!window_.is_open()) window_.SetTitle(complete_ ? title_ : title_ + " (drawing)");
  window_.Show(picture);
  if (complete) window_.SetTitle(title_);
  drawn_ = true;
  last_draw_ = std::chrono::steady_clock::now();  // the interval counts from the end of the drawing
}

}  // namespace present
