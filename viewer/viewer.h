#pragma once

// The picture viewer: start-up, the command line, the file check, the
// super-VGA probe, and showing one GIF file until the user dismisses it.

#include <memory>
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

class Viewer {
 public:
  Viewer(pc::Machine& machine, screen::ScreenKit& kit);

  // The whole run after the screen kit has started; returns the exit code
  // (always 0).
  int Run(const std::vector<std::string>& parameters);

  // Shows one picture file; returns once it is dismissed or aborted.
  void ShowFile(const std::string& file_name);

  // Draws every image of the stream; returns at the trailer, or at the end
  // of a stream cut off before it.
  void DrawPicture(StreamInput& input);

  GraphicsLayer& graphics() { return graphics_; }
  SvgaDetector& detector() { return detector_; }

 private:
  // The one non-local exit: thrown by AbortView, caught only in ShowFile.
  struct ViewAborted {
    bool beep;
  };
  [[noreturn]] static void AbortView(bool beep);

  void Beep();
  bool EscPressed();
  void NextRow();
  void WaitForUser();

  pc::Machine& machine_;
  screen::ScreenKit& kit_;
  GraphicsLayer graphics_;
  SvgaDetector detector_;
  std::unique_ptr<LzwDecoder> decoder_;
  RowOrder row_order_;
  GifStream stream_;
};

}  // namespace gifview
