/*
 * Runs the program: RunTelacct hands the arguments to Run, which prints the banner and picks
 * between help, the rates screen and the report. Report gathers the host table and the rates in
 * one RunState, parses the log into it and prints what ReportLines makes of it. The resulting
 * kSuccess or kFailure goes through Console::Finish before it reaches the caller.
 */
#include "accounting/telacct.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/command_line.h"
#include "accounting/host_table.h"
#include "accounting/log_parser.h"
#include "accounting/rates_file.h"
#include "accounting/rates_form.h"
#include "accounting/report.h"
#include "accounting/run_state.h"
#include "common/console.h"
#include "common/dos_text_file.h"
#include "platform/dos/dos_date.h"
#include "platform/dos/dos_file.h"

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

void SyntaxHelp(Console& console) {
  console.Line("Syntax: TELACCT {/R} {logfile pathname}");
  console.Line("   /R - Update online connect/communications charge rates");
  console.Line("   If no filename is provided, TELACCT uses the current month's log file.");
}

int EditRates(Console& console) {
  RatesEntryResult result = RunRatesEntryScreen(console);
  switch (result.outcome) {
    case RatesEntryOutcome::kSaved:
    // An aborted entry counts as success, just like a saved one.
    case RatesEntryOutcome::kAborted:
      return kSuccess;
    case RatesEntryOutcome::kNotSaved:
      console.Line(result.message);
      return kFailure;
    case RatesEntryOutcome::kNoScreen:
      console.Line("Error initializing entry screen: " + std::to_string(static_cast<int>(result.screen_error)));
      console.Line(RatesScreenNeeds(result.screen_error));
      return kFailure;
  }
  return kFailure;
}

// Host table, log and rates are checked in that order, and the first one that fails decides the
// message. All three must be there before parsing starts.
int Report(Console& console, const CommandLine& command_line, const dos::Date& today) {
  auto state = std::make_unique<RunState>();
  state->log_name = command_line.log_name;

  if (!LoadHostTable(&state->hosts)) {
    console.Line("HOSTS.DB not found.  TELACCT must be run from the TELVO directory");
    return kFailure;
  }
  std::unique_ptr<DosTextReader> log;
  if (!DosTextReader::Open(command_line.log_path, &log).ok()) {
    console.Line(state->log_name + " not found.  TELACCT must be run from the TELVO directory");
    return kFailure;
  }
  if (!LoadRates(&state->rates)) {
    console.Line("TELVO.RAT not found.  Run \"TELACCT /R\" to generate rates file");
    return kFailure;
  }

  console.Progress("Parsing log file...");
  ParseResult parsed = ParseLog(log.get(), today, state.get());
  // ParseLog only borrowed the reader; dropping it here ends its use before the report is built.
  log.reset();
  console.Line();
  switch (parsed.outcome) {
    case ParseOutcome::kDone: break;
    case ParseOutcome::kOutOfMemory:
      console.Line("Not enough memory to total " + state->log_name);
      return kFailure;
    case ParseOutcome::kReadError:
      console.Line(state->log_name + " could not be read (DOS error " + std::to_string(parsed.status.code) + ")");
      return kFailure;
  }

  // Host and forum names come from files: on a terminal their control bytes
  // show as stand-ins.
  auto shown = [&console](std::string_view name) { return console.Shown(name); };
  for (const std::string& line : ReportLines(*state, shown)) console.Line(line);
  return kSuccess;
}

int Run(Console& console, const std::vector<std::string_view>& words) {
  console.Line("TELACCT 1.1 (14-Mar-92) - Accounting log utility for Telvo");
  console.Line();
  dos::Date today = dos::Today();
  CommandLine command_line = ReadCommandLine(words, DefaultLogName(today));
  switch (command_line.command) {
    case Command::kSyntaxHelp:
      SyntaxHelp(console);
      // Showing the help returns the failure code, so a caller can tell it from a finished report.
      return kFailure;
    case Command::kEditRates:
      return EditRates(console);
    case Command::kReport:
      break;
  }
  // ParseLog can report lack of memory as an outcome; this catches a failed allocation elsewhere
  // in Report, such as for the state or the report lines. command_line is declared outside the
  // block so that the message can name the log.
  try {
    return Report(console, command_line, today);
  } catch (const std::bad_alloc&) {
    console.Line();
    console.Line("Not enough memory to total " + command_line.log_name);
    return kFailure;
  }
}

}  // namespace

int RunTelacct(int argc, char** argv) {
  dos::TreatFileSizeLimitAsDiskFull();
  // Starts at 1 to skip the program name. The views point into argv, which must stay valid while
  // Run works.
  std::vector<std::string_view> words(argv + 1, argv + argc);
  Console console;
  return console.Finish(Run(console, words));
}
