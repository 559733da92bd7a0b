#pragma once

// The picture viewer: start-up, the command line, the file check, the
// super-VGA probe, and showing one GIF file until the user dismisses it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/screen/kit/screen_kit.h"
#include "viewer/gif_stream.h"
#include "viewer/graphics/graphics_layer.h"
#include "viewer/graphics/svga_detection.h"
#include "viewer/lzw_decoder.h"
#include "viewer/row_order.h"

namespace gifview {

// Built-in: the super-VGA probe may run at all.
constexpr bool kDetectSvgaSetting = true;

// Exit codes: the picture was shown (or there was nothing to show, or the
// user ended it with Esc); it could not be shown.
constexpr int kExitShown = 0;
constexpr int kExitNotShown = 1;

class Viewer {
 public:
  Viewer(pc::Machine& machine, screen::ScreenKit& kit);

  // The whole run after the screen kit has started; returns the exit code.
  int Run(const std::vector<std::string>& parameters);

  // Shows one picture file on a graphics layer with `settings`; returns once
  // it is dismissed or aborted: true when it was shown (also cut off before
  // its trailer, or ended by Esc). The graphics mode is left on every way out.
  bool ShowFile(const std::string& file_name, const GraphicsSettings& settings);

  // Draws every image of the stream; returns at the trailer, or at the end
  // of a stream cut off before it.
  void DrawPicture(StreamInput& input, GraphicsLayer& graphics);

  // Why the last run showed nothing ("not a GIF file"), for the line on
  // standard error once the screen is back; empty when it showed the picture
  // or had none to show. failure_name() is the picture it names.
  const std::string& failure() const { return failure_; }
  const std::string& failure_name() const { return file_name_; }

 private:
  // Esc while drawing still counts as shown; every other abort does not.
  enum class Outcome { kShown, kNotShown };
  // The one non-local exit: thrown by AbortView, caught only in ShowFile.
  struct ViewAborted {
    bool beep;
    Outcome outcome;
  };
  [[noreturn]] static void AbortView(bool beep, Outcome outcome);

  // Notes why nothing was shown.
  void Fail(std::string_view why);
  void Beep();
  bool EscPressed();
  void NextRow(GraphicsLayer& graphics);
  void WaitForUser();

  pc::Machine& machine_;
  screen::ScreenKit& kit_;
  SvgaDetector detector_;
  std::unique_ptr<LzwDecoder> decoder_;
  RowOrder row_order_;
  GifStream stream_;
  std::string file_name_;  // the picture being shown, for messages
  std::string failure_;
};

}  // namespace gifview
