#include "platform/screen/kit/screen_kit.h"

#include <errno.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/present/output_choice.h"
#include "platform/present/png_presenter.h"
#include "platform/present/terminal_presenter.h"
#include "platform/present/window_presenter.h"
#include "platform/screen/kit/kit.h"
#include "platform/screen/kit/terminal_screen.h"
#include "platform/screen/kit/window_keys.h"

extern char** environ;

namespace screen {

namespace {

// Long enough for a sequence split by a slow link, short enough to feel instant.
constexpr std::chrono::milliseconds kEscapeTimeout(50);
constexpr int kProbeTimeoutMs = 200;

// Keys from standard input as a terminal sends them; a terminal there is put
// into raw mode so that keys arrive one by one.
KitParts StreamParts() {
  KitParts parts;
  parts.text = std::make_unique<PlainTextScreen>();
  parts.keys = std::make_unique<ByteKeySource>(STDIN_FILENO, kEscapeTimeout);
  if (isatty(STDIN_FILENO)) {
    std::string cleanups[2];
    parts.guard = TerminalGuard::Engage(STDIN_FILENO, true, STDOUT_FILENO, cleanups);
  }
  return parts;
}

// The terminal on standard output shows the text screen and the picture;
// keys come from standard input, raw when it is the terminal.
std::unique_ptr<ScreenKit> CreateTerminalKit(pc::Machine& machine, std::string* error) {
  if (!isatty(STDOUT_FILENO)) {
    *error = "GIFVIEW_OUTPUT=terminal needs standard output to be a terminal";
    return nullptr;
  }
  present::GraphicsEvidence evidence = present::EnvironmentEvidence(environ);
  evidence.override_value = std::getenv("GIFVIEW_TERMINAL");
  present::TerminalGraphics forced;
  if (evidence.override_value != nullptr && !present::ParseTerminalGraphics(evidence.override_value, &forced)) {
    *error = std::string("GIFVIEW_TERMINAL must be kitty, sixel, symbols or blocks, not \"") +
             evidence.override_value + "\"";
    return nullptr;
  }
  bool keys_from_terminal = isatty(STDIN_FILENO) == 1;
  std::string cleanups[2] = {"", std::string(kSavedScreenCleanup)};
  KitParts parts;
  parts.guard = TerminalGuard::Engage(keys_from_terminal ? STDIN_FILENO : STDOUT_FILENO, keys_from_terminal,
                                      STDOUT_FILENO, cleanups);
  const char* term = std::getenv("TERM");
  std::string_view term_name = term == nullptr ? "" : term;
  bool worth_asking = keys_from_terminal && evidence.override_value == nullptr && !evidence.inside_multiplexer &&
                      !evidence.environment_kitty && !evidence.environment_sixel && term_name != "dumb" &&
                      term_name != "linux" && !term_name.empty();
  if (worth_asking) {
    ProbeAnswers answers = ProbeTerminal(STDIN_FILENO, STDOUT_FILENO, kProbeTimeoutMs);
    evidence.answered_kitty = answers.kitty;
    evidence.answered_sixel = answers.sixel;
  }
  parts.text = std::make_unique<TerminalScreen>(STDOUT_FILENO, parts.guard.get(), keys_from_terminal);
  parts.keys = std::make_unique<ByteKeySource>(STDIN_FILENO, kEscapeTimeout);
  parts.presenter = std::make_unique<present::TerminalPresenter>(
      machine, STDOUT_FILENO, STDOUT_FILENO, present::ChooseTerminalGraphics(evidence), environ);
  return std::make_unique<Kit>(machine, std::move(parts));
}

// A desktop window shows the picture and takes the keys and clicks;
// messages go to standard output.
std::unique_ptr<ScreenKit> CreateWindowKit(pc::Machine& machine, std::string* error) {
  const char* title = program_invocation_short_name;
  KitParts parts;
  parts.window = present::SdlWindow::Open(title, error);
  if (!parts.window) return nullptr;
  parts.text = std::make_unique<PlainTextScreen>();
  parts.keys = std::make_unique<WindowKeySource>(*parts.window);
  parts.presenter = std::make_unique<present::WindowPresenter>(machine, *parts.window, title);
  return std::make_unique<Kit>(machine, std::move(parts));
}

}  // namespace

std::unique_ptr<ScreenKit> CreateScreenKit(pc::Machine& machine, std::string* error) {
  present::OutputChoice choice;
  if (!present::ChooseOutput(std::getenv("GIFVIEW_OUTPUT"), present::CurrentSurroundings(), &choice, error)) {
    return nullptr;
  }
  switch (choice.kind) {
    case present::OutputKind::kTerminal:
      return CreateTerminalKit(machine, error);
    case present::OutputKind::kWindow:
      return CreateWindowKit(machine, error);
    case present::OutputKind::kNone: {
      KitParts parts = StreamParts();
      parts.presenter = std::make_unique<present::NonePresenter>();
      return std::make_unique<Kit>(machine, std::move(parts));
    }
    case present::OutputKind::kPng: {
      KitParts parts = StreamParts();
      parts.presenter = std::make_unique<present::PngPresenter>(choice.png_path);
      return std::make_unique<Kit>(machine, std::move(parts));
    }
  }
  return nullptr;
}

}  // namespace screen
