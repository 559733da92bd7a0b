#include "platform/screen/kit/screen_kit.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>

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

// Whether asking the terminal can tell more than the environment and the
// setting did: a multiplexer passes no pictures on and answers for itself;
// the form is known from the setting or the environment, and the colours
// from the setting or 24-bit colour, or are not needed (kitty, sixels).
bool WorthAsking(const present::TerminalModule& module, const std::optional<present::TerminalGraphics>& forced,
                 const present::GraphicsEvidence& evidence, const present::ColourEvidence& colours) {
  const char* term = std::getenv("TERM");
  std::string_view term_name = term == nullptr ? "" : term;
  bool pictures_known = forced || evidence.environment_kitty || evidence.environment_sixel;
  bool colours_needed = !forced || (*forced != present::TerminalGraphics::kKitty &&
                                    *forced != present::TerminalGraphics::kSixel);
  bool colours_known = !colours_needed || colours.override_given ||
                       module.choose_depth(colours) == present::ColourDepth::kTrueColour;
  return !evidence.inside_multiplexer && !(pictures_known && colours_known) && term_name != "dumb" &&
         term_name != "linux" && !term_name.empty();
}

// The terminal on standard output shows the text screen and the picture;
// keys come from standard input, raw when it is the terminal.
std::unique_ptr<ScreenKit> CreateTerminalKit(pc::Machine& machine, const KitOptions& options,
                                             present::MonitorTint tint, std::string* error) {
  if (!isatty(STDOUT_FILENO)) {
    *error = options.output.name + "=terminal needs standard output to be a terminal";
    return nullptr;
  }
  std::string reason;
  const present::TerminalModule* module = present::LoadTerminalModule(&reason);
  if (module == nullptr) {
    *error = options.output.name + "=terminal: " + reason;
    return nullptr;
  }
  std::optional<present::TerminalGraphics> forced;
  std::optional<present::ColourDepth> forced_depth;
  if (!options.terminal.value.empty() &&
      !module->parse_setting(options.terminal.value, &forced, &forced_depth)) {
    *error = options.terminal.name +
             " must be kitty, sixel, symbols or blocks, truecolor, 256, 16 or 8 (or a form and colours, as "
             "\"symbols,256\"), not \"" + options.terminal.value + "\"";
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
  auto choose = [forced, forced_depth, keys_from_terminal, key_source, module]() {
    present::TerminalForm form;
    present::GraphicsEvidence evidence = module->environment_evidence(environ);
    present::ColourEvidence colours = module->colour_evidence(environ);
    if (forced_depth) {
      colours.override_given = true;
      colours.override_depth = *forced_depth;
    }
    if (keys_from_terminal && WorthAsking(*module, forced, evidence, colours)) {
      ProbeAnswers answers = ProbeTerminal(STDIN_FILENO, STDOUT_FILENO, kProbeTimeoutMs);
      evidence.answered_kitty = answers.kitty;
      evidence.answered_sixel = answers.sixel;
      colours.answered_colours = answers.colours;
      // Keys typed meanwhile are keys; the replies are swallowed.
      key_source->Inject(answers.bytes_read);
    }
    form.graphics = forced ? *forced : module->choose_graphics(evidence);
    form.depth = module->choose_depth(colours);
    form.repeat = colours.terminfo_repeat;
    return form;
  };
  parts.presenter = module->make_presenter(machine, STDOUT_FILENO, STDOUT_FILENO, choose, tint);
  return std::make_unique<Kit>(machine, std::move(parts));
}

// A desktop window shows the picture and takes the keys and clicks;
// messages go to standard output.
std::unique_ptr<ScreenKit> CreateWindowKit(pc::Machine& machine, const KitOptions& options,
                                           present::MonitorTint tint, std::string* error) {
  KitParts parts;
  std::string reason;
  parts.window = present::SdlWindow::Open(options.window_title, &reason);
  if (!parts.window) {
    *error = options.output.name + "=window: " + reason;
    return nullptr;
  }
  parts.text = std::make_unique<PlainTextScreen>(options.write_line);
  parts.keys = std::make_unique<WindowKeySource>(*parts.window);
  parts.presenter = std::make_unique<present::WindowPresenter>(machine, *parts.window, options.window_title, tint);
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
  present::MonitorTint tint = present::MonitorTint::kWhite;
  if (!options.monitor.value.empty() && !present::ParseMonitorTint(options.monitor.value, &tint)) {
    *error = options.monitor.name + " must be white, green or amber, not \"" + options.monitor.value + "\"";
    return nullptr;
  }
  if (!options.monochrome_monitor) tint = present::MonitorTint::kWhite;  // a colour monitor
  switch (choice.kind) {
    case present::OutputKind::kTerminal:
      return CreateTerminalKit(machine, options, tint, error);
    case present::OutputKind::kWindow:
      return CreateWindowKit(machine, options, tint, error);
    case present::OutputKind::kNone: {
      KitParts parts = StreamParts(options);
      parts.presenter = std::make_unique<present::NonePresenter>();
      return std::make_unique<Kit>(machine, std::move(parts));
    }
    case present::OutputKind::kPng: {
      KitParts parts = StreamParts(options);
      parts.presenter = std::make_unique<present::PngPresenter>(choice.png_path, tint);
      return std::make_unique<Kit>(machine, std::move(parts));
    }
  }
  return nullptr;
}

}  // namespace screen
