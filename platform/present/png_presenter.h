#pragma once

// The picture as it stood just before a graphics mode was left, written to a
// PNG file at the mode's own resolution. Nothing is written when no graphics
// mode was entered.

#include <string>

#include "platform/present/monitor_tint.h"
#include "platform/present/presenter.h"

namespace present {

class PngPresenter final : public Presenter {
 public:
  // A monochrome monitor's pictures are tinted with `tint`.
  explicit PngPresenter(std::string path, MonitorTint tint = MonitorTint::kWhite)
      : path_(std::move(path)), tint_(tint) {}

  void Refresh(bool) override {}
  // Leaving a graphics mode writes its last picture; a failure is reported as
  // one line on standard error and the run goes on.
  void BeforeModeChange(const pc::Machine& machine) override;
  void TextModeSet() override { showing_text_ = true; }

  bool written() const { return written_; }
  bool failed() const override { return failed_; }

 private:
  std::string path_;
  MonitorTint tint_;
  bool written_ = false;
  // Known to show text (the machine starts in a text mode): leaving it needs
  // no look at the monitor, whose text picture costs more than a small PNG.
  bool showing_text_ = true;
  bool failed_ = false;
};

}  // namespace present
