#pragma once

// The monitor picture in a desktop window. While rows arrive the title says
// the picture is being drawn; once the viewer waits, it is the plain title.

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/present/monitor_tint.h"
#include "platform/present/presenter.h"
#include "platform/present/sdl_window.h"

namespace present {

class WindowPresenter final : public Presenter {
 public:
  // A monochrome monitor's pictures are tinted with `tint`.
  WindowPresenter(const pc::Machine& machine, SdlWindow& window, std::string title,
                  MonitorTint tint = MonitorTint::kWhite)
      : machine_(machine), window_(window), title_(std::move(title)), tint_(tint) {}

  void Refresh(bool complete) override;
  void BeforeModeChange(const pc::Machine&) override { drawn_ = false; }

 private:
  const pc::Machine& machine_;
  SdlWindow& window_;
  std::string title_;
  MonitorTint tint_;
  std::uint64_t shown_generation_ = 0;
  bool drawn_ = false;
  bool complete_ = false;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace present
