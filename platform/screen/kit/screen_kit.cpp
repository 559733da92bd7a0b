#include "platform/screen/kit/screen_kit.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/present/output_choice.h"
#include "platform/present/png_presenter.h"
#include "platform/present/terminal_module.h"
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
// into raw mode so that keys arrive one by one. Nothing is shown.
KitParts StreamParts(const KitOptions& options) {
  KitParts parts;
  parts.text = std::make_unique<PlainTextScreen>(options.write_line);
  parts.keys = std::make_unique<ByteKeySource>(STDIN_FILENO, kEscapeTimeout);
  if (isatty(STDIN_FILENO)) {
    parts.guard = TerminalGuard::Engage({STDIN_FILENO, STDOUT_FILENO, true, true});
  }
  parts.screen_shown = false;
  return parts;
}

// Whether asking the terminal can tell more than the environment did.
bool WorthAsking(const present::GraphicsEvidence& evidence) {
  const char* term = std::getenv("TERM");
  std::string_view term_name = term == nullptr ? "" : term;
  return !evidence.inside_multiplexer && !evidence.environment_kitty && !evidence.environment_sixel &&
         term_name != "dumb" && term_name != "linux" && !term_name.empty();
}

// The terminal on standard output shows the text screen and the picture;
// keys come from standard input, raw when it is the terminal.
std::unique_ptr<ScreenKit> CreateTerminalKit(pc::Machine& machine, const KitOptions& options,
                                             std::string* error) {
  if (!isatty(STDOUT_FILENO)) {
    *error = options.output.name + "=terminal needs standard output to be a terminal";
    return nullptr;
  }
  present::TerminalGraphics forced = present::TerminalGraphics::kSymbols;
  bool have_forced = !options.terminal.value.empty();
  if (have_forced && !present::ParseTerminalGraphics(options.terminal.value, &forced)) {
    *error = options.terminal.name + " must be kitty, sixel, symbols or blocks, not \"" + options.terminal.value +
             "\"";
    return nullptr;
  }
  std::string reason;
  const present::TerminalModule* module = present::LoadTerminalModule(&reason);
  if (module == nullptr) {
    *error = options.output.name + "=terminal: " + reason;
    return nullptr;
  }
  bool keys_from_terminal = isatty(STDIN_FILENO) == 1;
  KitParts parts;
  parts.guard = TerminalGuard::Engage(
      {keys_from_terminal ? STDIN_FILENO : STDOUT_FILENO, STDOUT_FILENO, keys_from_terminal, true});
  parts.text = std::make_unique<TerminalScreen>(STDOUT_FILENO, parts.guard.get(), keys_from_terminal);
  auto keys = std::make_unique<ByteKeySource>(STDIN_FILENO, kEscapeTimeout);
  ByteKeySource* key_source = keys.get();
  parts.keys = std::move(keys);
  // The form is found once the first picture is about to be drawn, so that
  // a run with nothing to show asks the terminal nothing.
  auto choose = [have_forced, forced, keys_from_terminal, key_source, module]() {
    if (have_forced) return forced;
    present::GraphicsEvidence evidence = module->environment_evidence(environ);
    if (keys_from_terminal && WorthAsking(evidence)) {
      ProbeAnswers answers = ProbeTerminal(STDIN_FILENO, STDOUT_FILENO, kProbeTimeoutMs);
      evidence.answered_kitty = answers.kitty;
      evidence.answered_sixel = answers.sixel;
      // Keys typed meanwhile are keys; the replies are swallowed.
      key_source->Inject(answers.bytes_read);
    }
    return module->choose_graphics(evidence);
  };
  parts.presenter = module->make_presenter(machine, STDOUT_FILENO, STDOUT_FILENO, choose, environ);
  return std::make_unique<Kit>(machine, std::move(parts));
}

// A desktop window shows the picture and takes the keys and clicks;
// messages go to standard output.
std::unique_ptr<ScreenKit> CreateWindowKit(pc::Machine& machine, const KitOptions& options, std::string* error) {
  KitParts parts;
  std::string reason;
  parts.window = present::SdlWindow::Open(options.window_title, &reason);
  if (!parts.window) {
    *error = options.output.name + "=window: " + reason;
    return nullptr;
  }
  parts.text = std::make_unique<PlainTextScreen>(options.write_line);
  parts.keys = std::make_unique<WindowKeySource>(*parts.window);
  parts.presenter = std::make_unique<present::WindowPresenter>(machine, *parts.window, options.window_title);
  return std::make_unique<Kit>(machine, std::move(parts));
}

}  // namespace

std::unique_ptr<ScreenKit> CreateScreenKit(pc::Machine& machine, const KitOptions& options, std::string* error) {
  present::OutputChoice choice;
  std::string reason;
  if (!present::ChooseOutput(options.output.value, present::CurrentSurroundings(), &choice, &reason)) {
    *error = options.output.name + " " + reason;
    return nullptr;
  }
  switch (choice.kind) {
    case present::OutputKind::kTerminal:
      return CreateTerminalKit(machine, options, error);
    case present::OutputKind::kWindow:
      return CreateWindowKit(machine, options, error);
    case present::OutputKind::kNone: {
      KitParts parts = StreamParts(options);
      parts.presenter = std::make_unique<present::NonePresenter>();
      return std::make_unique<Kit>(machine, std::move(parts));
    }
    case present::OutputKind::kPng: {
      KitParts parts = StreamParts(options);
      parts.presenter = std::make_unique<present::PngPresenter>(choice.png_path);
      return std::make_unique<Kit>(machine, std::move(parts));
    }
  }
  return nullptr;
}

}  // namespace screen
