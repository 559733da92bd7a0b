// gifview on a picture file, on one emulated adapter, with the picture
// presented nowhere: the kit of the "none" output, except that delays and
// tones take no time and no key ever comes, so the wait after a picture ends
// as at the end of the input.

#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/support/harnesses.h"
#include "fuzz/support/scratch_run.h"
#include "platform/pc/machine.h"
#include "platform/present/presenter.h"
#include "platform/screen/kit/kit.h"
#include "platform/screen/kit/text_screen.h"
#include "viewer/run_gifview.h"
#include "viewer/viewer.h"

namespace fuzz {
namespace {

class NoKeys final : public screen::KeySource {
 public:
  void Collect(int, std::deque<std::uint16_t>*) override {}
  bool Ended() const override { return true; }
};

// The kit with its delays and tones made instant: everything else goes to
// the real kit.
class InstantKit final : public screen::ScreenKit {
 public:
  explicit InstantKit(std::unique_ptr<screen::ScreenKit> kit) : owned_(std::move(kit)), kit_(*owned_) {}

  bool SaveScreen() override { return kit_.SaveScreen(); }
  void RestoreScreen() override { kit_.RestoreScreen(); }
  void SaveCursor() override { kit_.SaveCursor(); }
  void RestoreCursor() override { kit_.RestoreCursor(); }
  void ClearScreen() override { kit_.ClearScreen(); }
  void WriteLine(std::string_view text) override { kit_.WriteLine(text); }
  bool KeyPressed() override { return kit_.KeyPressed(); }
  std::uint16_t ReadKeyWord() override { return kit_.ReadKeyWord(); }
  void DiscardMouseEvents() override { kit_.DiscardMouseEvents(); }
  void Idle() override {}
  void Sound(unsigned) override {}
  void NoSound() override {}
  void Delay(unsigned) override {}
  screen::DisplayClass DisplayClass() override { return kit_.DisplayClass(); }
  screen::HerculesType HerculesType() override { return kit_.HerculesType(); }
  std::uint16_t CurrentModeWord() override { return kit_.CurrentModeWord(); }
  void ReinitialiseScreen() override { kit_.ReinitialiseScreen(); }
  void TextMode(std::uint16_t mode_word) override { kit_.TextMode(mode_word); }
  void HerculesGraphics() override { kit_.HerculesGraphics(); }
  void HerculesText() override { kit_.HerculesText(); }
  void PictureComplete() override { kit_.PictureComplete(); }
  bool OutputFailed() override { return kit_.OutputFailed(); }

 private:
  std::unique_ptr<screen::ScreenKit> owned_;
  screen::ScreenKit& kit_;
};

}  // namespace

void RunGifview(std::string_view adapter, const std::uint8_t* data, std::size_t size) {
  ScratchRun run;
  run.WriteFile("PICTURE.GIF", std::string_view(reinterpret_cast<const char*>(data), size));
  auto make_kit = [](pc::Machine& machine, const screen::LineWriter& write_line,
                     std::string*) -> std::unique_ptr<screen::ScreenKit> {
    screen::KitParts parts;
    parts.text = std::make_unique<screen::PlainTextScreen>(write_line);
    parts.keys = std::make_unique<NoKeys>();
    parts.presenter = std::make_unique<present::NonePresenter>();
    return std::make_unique<InstantKit>(std::make_unique<screen::Kit>(machine, std::move(parts)));
  };
  int code = gifview::RunGifview({"PICTURE.GIF"}, adapter, make_kit);
  if (code != gifview::kExitShown && code != gifview::kExitNotShown) std::abort();
}

}  // namespace fuzz
