#pragma once

// The terminal as the text screen: the alternate screen stands in for the
// saved copy (the terminal keeps the cursor position with it), and leaving it
// brings back the screen, the cursor position and a visible cursor.

#include <string>
#include <string_view>

#include "platform/screen/terminal_guard.h"
#include "platform/screen/kit/text_screen.h"

namespace screen {

// Puts everything the kit may have changed back; sent on every way out
// while the screen is saved, and on a stop. CAN first ends any picture
// sequence cut short.
inline constexpr std::string_view kSavedScreenCleanup =
    "\x18\x1b[0m\x1b[?1006l\x1b[?1000l\x1b[?25h\x1b[?1049l";
// Takes the picture screen again after a stop (the picture is then redrawn).
inline constexpr std::string_view kScreenWithMouse = "\x1b[?1049h\x1b[?1000h\x1b[?1006h";
inline constexpr std::string_view kScreenWithoutMouse = "\x1b[?1049h";

class TerminalScreen final : public TextScreen {
 public:
  // While the screen is saved, `guard` (may be null) puts it back on every
  // way out and takes it again after a stop. With `mouse`, the terminal
  // reports clicks meanwhile.
  TerminalScreen(int output_fd, TerminalGuard* guard, bool mouse)
      : output_fd_(output_fd), guard_(guard), mouse_(mouse) {}

  bool Save() override;
  void Restore() override;
  void Clear() override;
  void WriteLine(std::string_view text) override;
  void Bell() override;

 private:
  void Write(std::string_view bytes);

  int output_fd_;
  TerminalGuard* guard_;
  bool mouse_;
  bool saved_ = false;
};

// Asks the terminal what pictures it draws and how many colours it shows:
// the kitty graphics query, the terminfo colour count (XTGETTCAP), then the
// device attributes, whose reply marks the end. Waits at most
// `timeout_ms` for it; replies that come later are swallowed by the key
// decoder.
struct ProbeAnswers {
  bool kitty = false;
  bool sixel = false;
  int colours = -1;  // -1: no answer
  std::string bytes_read;  // everything read meanwhile, keys typed included
};
ProbeAnswers ProbeTerminal(int input_fd, int output_fd, int timeout_ms);

}  // namespace screen
