#pragma once

// The monitor picture on a terminal: fitted to the terminal's size with the
// display's 4:3 shape (libchafa's fit), centred, as kitty graphics, sixels or
// symbols in the terminal's colours.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/present/monitor_tint.h"
#include "platform/present/png_file.h"
#include "platform/present/presenter.h"
#include "platform/present/terminal_cell_choice.h"
#include "platform/present/terminal_cells.h"
#include "platform/present/terminal_colours.h"
#include "platform/present/terminal_fit.h"


namespace present {

// The picture form and the colours a terminal gets.
struct TerminalForm {
  TerminalGraphics graphics = TerminalGraphics::kSymbols;
  ColourDepth depth = ColourDepth::kTrueColour;
  bool repeat = false;  // the terminal repeats a character (CSI n b)
};

class TerminalPresenter final : public Presenter {
 public:
  // Draws `machine`'s picture on the terminal at `output_fd`, whose sizes come
  // from `size_fd`. `choose_form` names the picture form and colours when
  // the first picture is about to be drawn. A monochrome monitor's pictures
  // are tinted with `tint`.
  TerminalPresenter(const pc::Machine& machine, int output_fd, int size_fd,
                    std::function<TerminalForm()> choose_form, MonitorTint tint = MonitorTint::kWhite)
      : machine_(machine), output_fd_(output_fd), size_fd_(size_fd), choose_form_(std::move(choose_form)),
        tint_(tint) {}
  TerminalPresenter(const pc::Machine& machine, int output_fd, int size_fd, TerminalForm form)
      : TerminalPresenter(machine, output_fd, size_fd, [form] { return form; }) {}
  TerminalPresenter(const pc::Machine& machine, int output_fd, int size_fd, TerminalGraphics graphics)
      : TerminalPresenter(machine, output_fd, size_fd, TerminalForm{graphics, ColourDepth::kTrueColour}) {}
  TerminalPresenter(const TerminalPresenter&) = delete;
  TerminalPresenter& operator=(const TerminalPresenter&) = delete;

  void Refresh(bool complete) override;
  void Redraw() override;
  void BeforeModeChange(const pc::Machine& machine) override;

  // The bytes that draw `picture` on a terminal of `size`. After the first
  // picture, symbols go out only where a cell changed; Forget() makes the
  // next one whole.
  std::string Render(const pc::MonitorPicture& picture, const TerminalSize& size);
  void Forget();

 private:
  TerminalSize CurrentSize() const;
  const TerminalForm& Form();
  // Kitty graphics: the picture at its own size as PNG, scaled by the
  // terminal into the fitted cells.
  std::string RenderKitty(const pc::MonitorPicture& picture, const CellFit& fit);
  // Sixels: the picture scaled by whole pixels to the fitted cells' pixels.
  std::string RenderSixels(const IndexedPicture& picture, const CellFit& fit, const CellSize& cell);
  // Symbols: each cell's symbol and two colours chosen for the picture
  // under it and the bytes they take (terminal_cell_choice.h).
  std::string RenderSymbols(const IndexedPicture& picture, const CellFit& fit);

  const pc::Machine& machine_;
  int output_fd_;
  int size_fd_;
  std::function<TerminalForm()> choose_form_;
  TerminalForm form_;
  bool form_known_ = false;
  MonitorTint tint_;
  CellPrinter cells_;
  // What the terminal shows of the last picture in symbols: the picture
  // under each cell and the cell chosen for it (empty: nothing known).
  std::vector<CellSource> shown_sources_;
  std::vector<TerminalCell> shown_cells_;
  CellFit shown_fit_;
  std::uint64_t checked_generation_ = 0;  // the display generation last looked at
  bool checked_ = false;
  bool drawn_ = false;  // a picture of the current mode is on the terminal
  std::chrono::steady_clock::time_point last_draw_{};  // when the last drawing ended
  std::chrono::steady_clock::time_point mode_entered_{};  // when the display last changed its mode
  std::chrono::steady_clock::duration redraw_interval_ = std::chrono::milliseconds(100);
  std::chrono::steady_clock::time_point last_size_check_{};
  TerminalSize drawn_size_;
};

// Reads the terminal setting: a picture form word (kitty, sixel, symbols,
// blocks) and a colour depth word (truecolor or 24bit, 256, 16, 8), each at
// most once, either alone or both separated by a comma or a space, in any
// letter case. What it does not name stays unset. False for anything else.
bool ParseTerminalSetting(std::string_view value, std::optional<TerminalGraphics>* graphics,
                          std::optional<ColourDepth>* depth);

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
// The colours' evidence from `environment`: COLORTERM, and the terminfo
// entry of TERM.
ColourEvidence EnvironmentColourEvidence(char** environment);

}  // namespace present
