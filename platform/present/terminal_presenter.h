#pragma once

// The monitor picture on a terminal through libchafa: fitted to the
// terminal's size with the display's 4:3 shape, centred, as kitty graphics,
// sixels or true-colour symbols.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/present/presenter.h"
#include "platform/present/terminal_fit.h"

typedef struct ChafaTermInfo ChafaTermInfo;
typedef struct ChafaCanvas ChafaCanvas;

namespace present {

class TerminalPresenter final : public Presenter {
 public:
  // Draws `machine`'s picture on the terminal at `output_fd`, whose sizes come
  // from `size_fd`; `environment` (as `environ`) tells the library which
  // control sequences the terminal takes. `choose_graphics` names the
  // picture form when the first picture is about to be drawn.
  TerminalPresenter(const pc::Machine& machine, int output_fd, int size_fd,
                    std::function<TerminalGraphics()> choose_graphics, char** environment);
  TerminalPresenter(const pc::Machine& machine, int output_fd, int size_fd, TerminalGraphics graphics,
                    char** environment)
      : TerminalPresenter(machine, output_fd, size_fd, [graphics] { return graphics; }, environment) {}
  ~TerminalPresenter() override;
  TerminalPresenter(const TerminalPresenter&) = delete;
  TerminalPresenter& operator=(const TerminalPresenter&) = delete;

  void Refresh(bool complete) override;
  void Redraw() override;
  void BeforeModeChange(const pc::Machine& machine) override;

  // The bytes that draw `picture` on a terminal of `size`.
  std::string Render(const pc::MonitorPicture& picture, const TerminalSize& size);

 private:
  TerminalSize CurrentSize() const;
  TerminalGraphics Graphics();
  // Kitty graphics: the picture at its own size as PNG, scaled by the
  // terminal into the fitted cells.
  std::string RenderKitty(const pc::MonitorPicture& picture, const CellFit& fit);

  const pc::Machine& machine_;
  int output_fd_;
  int size_fd_;
  std::function<TerminalGraphics()> choose_graphics_;
  TerminalGraphics graphics_ = TerminalGraphics::kSymbols;
  bool graphics_known_ = false;
  ChafaTermInfo* term_info_ = nullptr;
  std::vector<std::uint8_t> rgba_;
  std::uint64_t checked_generation_ = 0;  // the display generation last looked at
  bool checked_ = false;
  bool drawn_ = false;  // a picture of the current mode is on the terminal
  std::chrono::steady_clock::time_point last_draw_{};  // when the last drawing ended
  std::chrono::steady_clock::time_point mode_entered_{};  // when the display last changed its mode
  std::chrono::steady_clock::duration redraw_interval_ = std::chrono::milliseconds(100);
  std::chrono::steady_clock::time_point last_size_check_{};
  TerminalSize drawn_size_;
};

// Which picture form the terminal gets: the user's setting when given, symbols
// inside tmux or screen (neither passes pixels on), else what the
// environment tells of the terminal, else what it answered to the queries.
struct GraphicsEvidence {
  const char* override_value = nullptr;  // the user's setting
  bool inside_multiplexer = false;       // TMUX or STY set, or TERM tmux* / screen*
  bool environment_kitty = false;
  bool environment_sixel = false;
  bool answered_kitty = false;
  bool answered_sixel = false;
};
TerminalGraphics ChooseTerminalGraphics(const GraphicsEvidence& evidence);

// Fills the environment part of the evidence from `environment`.
GraphicsEvidence EnvironmentEvidence(char** environment);

}  // namespace present
