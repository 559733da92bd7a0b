// --help and --version as a Linux user tries them first, for all six
// programs, next to the DOS ways to ask for help, which keep their meaning.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

// One command line with the output and exit code it must give. PrintTo has to stay in this type's
// namespace, because gtest finds it by argument-dependent lookup.
struct OptionCase {
  const char* program;
  std::vector<std::string> arguments;
  std::string expected_stdout;
  int expected_exit_code;
};

std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// --help and --version end their lines in LF; the DOS ways in CR LF.
std::string Unix(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

// The banners carry no line end, unlike the help texts. Each case adds its own, because the
// programs differ in whether a blank line follows the banner.
const std::string kTelacctBanner = "TELACCT 1.1 (14-Mar-92) - Accounting log utility for Telvo";
const std::string kOutxlatBanner = "OUTXLAT - Convert KORVA outbox messages to Telvo format";
const std::string kLibcutBanner = "LibCut 1.1 (10-Apr-92) - large catalog splitter utility for Telvo";

const std::string kTelacctHelp = Lines({
    "Syntax: TELACCT {/R} {logfile pathname}",
    "   /R - Update online connect/communications charge rates",
    "   If no filename is provided, TELACCT uses the current month's log file.",
});
const std::string kGifviewHelp = Lines({
    "Syntax: GIFVIEW {/D} {/X} picture pathname(.GIF)",
    "   /D - Show a 378 x 240 picture at its own size instead of doubled",
    "   /X - Skip the super-VGA probe (so does any other switch)",
    "   GIFVIEW_ADAPTER names the display adapter (vga, ega, cga, hercules, ...),",
    "   GIFVIEW_OUTPUT where the picture goes (terminal, window, or a .png file).",
});
const std::string kOutxlatHelp = Lines({
    "Syntax: OUTXLAT [input path[.SND]] {output path}",
    "",
    "If no output path is specified, OUTXLAT uses the input path with an extension",
    "of .REP.  If the output path already exists, OUTXLAT will append to it.",
    "If an error occurs, OUTXLAT halts with ERRORLEVEL 1, else ERRORLEVEL 0.",
});
const std::string kBookordHelp = Lines({"Syntax: BOOKORD [address book path]"});
const std::string kBookimpHelp = Lines({
    "BOOKIMP - Converts TAPCIS(tm) addressbook file to Telvo 1.0 format.",
    "Syntax: BOOKIMP<cr>",
    "BOOKIMP expects your TAPCIS \"USERID.CIS\" address book file to be in the",
    "current working directory.  The program creates a new \"ADDRBOOK.DB\" file",
    "in the same directory.",
});
// --help says what bookimp does: it adds to the book.
const std::string kBookimpLinuxHelp = Lines(
    {
        "BOOKIMP - Converts TAPCIS(tm) addressbook file to Telvo 1.0 format.",
        "Syntax: BOOKIMP<cr>",
        "BOOKIMP expects your TAPCIS \"USERID.CIS\" address book file to be in the",
        "current working directory.  The program adds its entries to the end of the",
        "\"ADDRBOOK.DB\" file in the same directory, and creates the file if there is",
        "none.",
    },
    "\n");
const std::string kLibcutHelp = Lines({"Syntax: LIBCUT [catalog file pathname(.CAT)]"});

std::string Version(const std::string& program) { return program + " (Telvo tools) " + TELVO_VERSION + "\n"; }

// Test listings show the command line rather than dump the case's bytes.
void PrintTo(const OptionCase& c, std::ostream* out) {
  *out << c.program;
  for (const std::string& argument : c.arguments) *out << ' ' << argument;
}

// The fixture is empty and only carries the OptionCase parameter to the test below.
class ProgramOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(ProgramOptions, AnswerAsExpected) {
  const OptionCase& c = GetParam();
  testkit::Case test_case;
  // The case is named after the program and its first argument alone. The check on empty is needed
  // because some cases pass no arguments, and arguments[0] would then read past the end.
  test_case.name = std::string(c.program) + " " + (c.arguments.empty() ? "" : c.arguments[0]);
  test_case.arguments = c.arguments;
  test_case.expected_stdout = c.expected_stdout;
  test_case.expected_exit_code = c.expected_exit_code;
  test_case.exact_tree = true;  // nothing is read or written
  // No terminal: gifview's switch alone shows nothing and ends at once.
  test_case.environment["GIFVIEW_OUTPUT"] = "none";
  // PROGRAM_DIR also comes from the build and names the folder where the built programs lie.
  testkit::RunCase(std::string(PROGRAM_DIR) + "/" + c.program, test_case);
}

INSTANTIATE_TEST_SUITE_P(
    AllSix, ProgramOptions,
    testing::Values(
        // --help: the program's own syntax lines; --version: banner and version.
        OptionCase{"telacct", {"--help"}, Unix(kTelacctHelp), 0},
        OptionCase{"telacct", {"--version"}, kTelacctBanner + "\n" + Version("telacct"), 0},
        OptionCase{"gifview", {"--help"}, Unix(kGifviewHelp), 0},
        OptionCase{"gifview", {"--version"}, Version("gifview"), 0},
        OptionCase{"outxlat", {"--help"}, Unix(kOutxlatHelp), 0},
        OptionCase{"outxlat", {"--version"}, kOutxlatBanner + "\n" + Version("outxlat"), 0},
        OptionCase{"bookord", {"--help"}, Unix(kBookordHelp), 0},
        OptionCase{"bookord", {"--version"}, Version("bookord"), 0},
        OptionCase{"bookimp", {"--help"}, kBookimpLinuxHelp, 0},
        OptionCase{"bookimp", {"--version"}, Version("bookimp"), 0},
        OptionCase{"libcut", {"--help"}, Unix(kLibcutHelp), 0},
        OptionCase{"libcut", {"--version"}, kLibcutBanner + "\n" + Version("libcut"), 0},
        // The DOS ways print the same lines as before, with their exit codes.
        OptionCase{"telacct", {"?"}, kTelacctBanner + "\r\n\r\n" + kTelacctHelp, 1},
        OptionCase{"telacct", {"/?"}, kTelacctBanner + "\r\n\r\n" + kTelacctHelp, 1},
        OptionCase{"outxlat", {}, kOutxlatBanner + "\r\n\r\n" + kOutxlatHelp, 1},
        OptionCase{"bookord", {}, kBookordHelp, 1},
        OptionCase{"bookimp", {"?"}, kBookimpHelp, 0},
        OptionCase{"libcut", {}, kLibcutBanner + "\r\n" + kLibcutHelp, 1},
        // Only the first argument is an option: later, --help is a name as before.
        OptionCase{"bookimp", {"x", "--help"}, kBookimpHelp, 0}),
    [](const testing::TestParamInfo<OptionCase>& info) {
      std::string name = info.param.program;
      for (const std::string& argument : info.param.arguments) {
        name += "_";
        for (char c : argument) name += std::isalnum(static_cast<unsigned char>(c)) ? c : 'x';
      }
      return name + "_" + std::to_string(info.index);
    });

}  // namespace
