#include "common/program_info.h"

#include <string>

#include "common/console.h"

#ifndef TELVO_VERSION
#error "TELVO_VERSION names the project version (set by the build)"
#endif

namespace {

// Holds only views: the string literals and constexpr arrays behind them last for the whole
// program, so InfoOf can return it by value. Text built at run time would have to outlive it.
struct ProgramInfo {
  std::string_view name;    // as installed
  std::string_view banner;  // the line the program starts with; empty for none
  std::span<const std::string_view> help;
};

// The syntax help each program prints for `?` or a missing argument (the
// same lines, without the banner); gifview, which has none, in their style.
// bookimp's DOS lines say it creates a new book; it adds to the book, so its
// --help says that.
constexpr std::string_view kTelacctHelp[] = {
    "Syntax: TELACCT {/R} {logfile pathname}",
    "   /R - Update online connect/communications charge rates",
    "   If no filename is provided, TELACCT uses the current month's log file.",
};
constexpr std::string_view kGifviewHelp[] = {
    "Syntax: GIFVIEW {/D} {/X} picture pathname(.GIF)",
    "   /D - Show a 378 x 240 picture at its own size instead of doubled",
    "   /X - Skip the super-VGA probe (so does any other switch)",
    "   GIFVIEW_ADAPTER names the display adapter (vga, ega, cga, hercules, ...),",
    "   GIFVIEW_OUTPUT where the picture goes (terminal, window, or a .png file).",
};
constexpr std::string_view kOutxlatHelp[] = {
    "Syntax: OUTXLAT [input path[.SND]] {output path}",
    "",
    "If no output path is specified, OUTXLAT uses the input path with an extension",
    "of .REP.  If the output path already exists, OUTXLAT will append to it.",
    "If an error occurs, OUTXLAT halts with ERRORLEVEL 1, else ERRORLEVEL 0.",
};
constexpr std::string_view kBookordHelp[] = {"Syntax: BOOKORD [address book path]"};
constexpr std::string_view kBookimpHelp[] = {
    "BOOKIMP - Converts TAPCIS(tm) addressbook file to Telvo 1.0 format.",
    "Syntax: BOOKIMP<cr>",
    "BOOKIMP expects your TAPCIS \"USERID.CIS\" address book file to be in the",
    "current working directory.  The program adds its entries to the end of the",
    "\"ADDRBOOK.DB\" file in the same directory, and creates the file if there is",
    "none.",
};
constexpr std::string_view kLibcutHelp[] = {"Syntax: LIBCUT [catalog file pathname(.CAT)]"};

ProgramInfo InfoOf(Program program) {
  // The switch has no default, so a compiler that warns about unhandled enumerators can point out
  // a program added without its text.
  switch (program) {
    case Program::kTelacct:
      return {"telacct", "TELACCT 1.1 (14-Mar-92) - Accounting log utility for Telvo", kTelacctHelp};
    case Program::kGifview:
      return {"gifview", "", kGifviewHelp};
    case Program::kOutxlat:
      return {"outxlat", "OUTXLAT - Convert KORVA outbox messages to Telvo format", kOutxlatHelp};
    case Program::kBookord:
      return {"bookord", "", kBookordHelp};
    case Program::kBookimp:
      return {"bookimp", "", kBookimpHelp};
    case Program::kLibcut:
      return {"libcut", "LibCut 1.1 (10-Apr-92) - large catalog splitter utility for Telvo", kLibcutHelp};
  }
  // Reached only for a value that is none of the enumerators; name, banner and help are then
  // empty.
  return {};
}

}  // namespace

std::string_view ToolsVersion() { return TELVO_VERSION; }

std::optional<int> AnswerInfoOption(std::span<char* const> arguments, Program program) {
  if (arguments.empty() || arguments[0] == nullptr) return std::nullopt;
  std::string_view option = arguments[0];
  if (option != "--help" && option != "--version") return std::nullopt;
  ProgramInfo info = InfoOf(program);
  // Linux options, Linux line ends (the DOS ways to ask keep CR LF).
  Console console;
  auto line = [&console](std::string_view text) {
    console.Text(text);
    console.Text("\n");
  };
  if (option == "--help") {
    for (std::string_view text : info.help) line(text);
  } else {
    if (!info.banner.empty()) line(info.banner);
    line(std::string(info.name) + " (Telvo tools) " + std::string(ToolsVersion()));
  }
  return console.Finish(0);
}
