/*
 * Saves the monitor picture to one PNG path whenever a mode change ends a graphics mode, so a
 * later picture replaces an earlier one.
 */
#include "platform/present/png_presenter.h"

#include <cstdio>

#include "platform/present/png_file.h"

namespace present {

void PngPresenter::BeforeModeChange(const pc::Machine& machine) {
  bool was_text = showing_text_;
  showing_text_ = false;  // unknown until the kit says otherwise
  if (was_text) return;
  std::string error;
  bool ok = false;
  pc::NumberedPicture numbered;
  if (machine.MonitorNumbers(&numbered)) {
    if (numbered.width <= 0 || numbered.height <= 0) return;
    TintPicture(tint_, &numbered);
    ok = WritePngFile(path_, numbered, &error);
  } else {
    pc::MonitorPicture picture = machine.Monitor();
    if (!picture.graphics || picture.width <= 0 || picture.height <= 0) return;
    TintPicture(tint_, &picture);
    ok = WritePngFile(path_, picture, &error);
  }
  if (ok) {
    // Neither flag is cleared again, so after one failure failed() stays true even when a later
    // picture is written.
    written_ = true;
  } else {
    failed_ = true;
    std::fprintf(stderr, "%s\n", error.c_str());
  }
}

}  // namespace present
