#pragma once

// A place the monitor picture goes: a terminal, a window, a PNG file or
// nowhere. The screen kit owns one, lets it watch the machine's mode changes
// and asks it to refresh while rows arrive and when the viewer waits.

#include "platform/pc/machine.h"

namespace present {

class Presenter : public pc::MachineObserver {
 public:
  // Shows the monitor picture if it changed. Unless `complete`, at most every
  // 100 ms, so that drawing is not slowed down by presenting; `complete`
  // (the viewer waits now) shows it at once.
  virtual void Refresh(bool complete) = 0;
  // Shows the picture anew on a screen that lost it (after a stop).
  virtual void Redraw() {}
  // Told when the kit has just set a text mode: the display shows text
  // until its next mode change.
  virtual void TextModeSet() {}
  void BeforeModeChange(const pc::Machine&) override {}
  // A picture could not be presented (reported when it happened).
  virtual bool failed() const { return false; }
};

// Shows nothing.
class NonePresenter final : public Presenter {
 public:
  void Refresh(bool) override {}
};

}  // namespace present
