#pragma once

// The screen kit put together from its parts: a text screen, a key source,
// a presenter for the monitor picture and the video services.

#include <cstdint>
#include <deque>
#include <memory>

#include "platform/present/presenter.h"
#include "platform/present/sdl_window.h"
#include "platform/screen/kit/key_source.h"
#include "platform/screen/kit/screen_kit.h"
#include "platform/screen/kit/text_screen.h"
#include "platform/screen/kit/video_services.h"
#include "platform/screen/terminal_guard.h"

namespace screen {

struct KitParts {
  std::unique_ptr<TextScreen> text;
  std::unique_ptr<KeySource> keys;
  std::unique_ptr<present::Presenter> presenter;
  std::unique_ptr<TerminalGuard> guard;        // may be empty
  std::unique_ptr<present::SdlWindow> window;  // may be empty; used by presenter and keys
  // A person may see the screen: tones and delays take their time. Without
  // a screen (no output, a PNG file) they take none.
  bool screen_shown = true;
};

class Kit final : public ScreenKit {
 public:
  Kit(pc::Machine& machine, KitParts parts);
  ~Kit() override;

  bool SaveScreen() override { return parts_.text->Save(); }
  void RestoreScreen() override;
  void SaveCursor() override {}     // kept with the screen
  void RestoreCursor() override {}  // put back with the screen
  void ClearScreen() override { parts_.text->Clear(); }
  void WriteLine(std::string_view text) override { parts_.text->WriteLine(text); }

  bool KeyPressed() override;
  std::uint16_t ReadKeyWord() override;
  void DiscardMouseEvents() override;
  void Idle() override;

  void Sound(unsigned frequency_hz) override;
  void NoSound() override { sounding_ = false; }
  void Delay(unsigned milliseconds) override;

  screen::DisplayClass DisplayClass() override { return video_.DisplayClass(); }
  screen::HerculesType HerculesType() override { return video_.HerculesType(); }
  std::uint16_t CurrentModeWord() override { return video_.CurrentModeWord(); }
  // The kit reads the set-up afresh on every call; here it only notes a
  // text mode the graphics layer has just set through the BIOS.
  void ReinitialiseScreen() override;
  void TextMode(std::uint16_t mode_word) override {
    video_.TextMode(mode_word);
    parts_.presenter->TextModeSet();
  }
  void HerculesGraphics() override {
    video_.HerculesGraphics();
    hercules_graphics_ = true;
  }
  void HerculesText() override {
    video_.HerculesText();
    hercules_graphics_ = false;
    parts_.presenter->TextModeSet();
  }

  void PictureComplete() override;
  bool OutputFailed() override { return parts_.presenter->failed(); }

 private:
  // Between polls: a redraw after a stop and continue, the picture as it grows.
  void Present();
  // Moves arrived keys to words_, waiting at most `wait_ms` for the first;
  // the terminal's interrupt and suspend keys act here.
  void Collect(int wait_ms);

  pc::Machine& machine_;
  KitParts parts_;
  VideoServices video_;
  std::deque<std::uint16_t> words_;
  bool waiting_for_user_ = false;  // after PictureComplete
  bool sounding_ = false;
  bool hercules_graphics_ = false;  // the BIOS mode byte does not show it
};

}  // namespace screen
