/*
 * Runs the accounting command from its arguments to its exit status. RunTelacct hands the words to
 * Run, which prints the banner and picks the syntax help, the rates form or a report. A report
 * loads the host table, opens the log, loads the rates, parses the log into one RunState and
 * prints the totals from that. Failures are told twice, as a plain line on the console and through
 * Diagnose with the detail, and come back as a status, which Console::Finish turns into the final
 * result.
 */
#include "accounting/telacct.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/account_totals.h"
#include "accounting/command_line.h"
#include "accounting/host_table.h"
#include "accounting/log_parser.h"
#include "accounting/machine_report.h"
#include "accounting/rates_file.h"
#include "accounting/rates_form.h"
#include "accounting/report.h"
#include "accounting/run_state.h"
#include "common/console.h"
#include "common/diagnostic.h"
#include "common/dos_text_file.h"
#include "platform/dos/dos_date.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

void SyntaxHelp(Console& console) {
  console.Line("Syntax: TELACCT {/R} {logfile pathname}");
  console.Line("   /R - Update online connect/communications charge rates");
  console.Line("   If no filename is provided, TELACCT uses the current month's log file.");
}

// What the rates form missed, for the line on standard error.
std::string_view ScreenFailure(forms::InitError error) {
  switch (error) {
    case forms::InitError::kNone: break;
    case forms::InitError::kNoTerminal: return "not a terminal";
    case forms::InitError::kNotEnoughMemory: return "Cannot allocate memory";
    case forms::InitError::kUnusableTerminal: return "TERM names no terminal type that can move the cursor";
    case forms::InitError::kScreenTooSmall: return "the terminal is smaller than 80 x 25";
  }
  return {};
}

// Leaving the form without saving counts as success; only a failed save or a screen that could not
// start gives a failure status.
int EditRates(Console& console) {
  RatesEntryResult result = RunRatesEntryScreen(console);
  switch (result.outcome) {
    case RatesEntryOutcome::kSaved:
    case RatesEntryOutcome::kAborted:
      return kSuccess;
    case RatesEntryOutcome::kNotSaved:
      console.Line(result.message);
      Diagnose(console, kRatesFileName, result.save_status);
      return kFailure;
    case RatesEntryOutcome::kNoScreen:
      console.Line("Error initializing entry screen: " + std::to_string(static_cast<int>(result.screen_error)));
      console.Line(RatesScreenNeeds(result.screen_error));
      Diagnose(console, "rates form", ScreenFailure(result.screen_error));
      return kFailure;
  }
  // Reached only by an outcome value outside the cases above, which counts as a failure.
  return kFailure;
}

// A DOS name is opened by the reader itself. The other two sources first open a plain file, which
// is then moved into a new reader; if that opening fails, *log is left untouched.
dos::Status OpenLog(const CommandLine& command_line, std::unique_ptr<DosTextReader>* log) {
  dos::File file;
  dos::Status status;
  switch (command_line.log_source) {
    case LogSource::kDosName: return DosTextReader::Open(command_line.log_path, log);
    case LogSource::kPathAsGiven: status = dos::File::OpenAsGiven(command_line.log_path, &file); break;
    case LogSource::kStandardInput: status = dos::File::OpenStandardInput(&file); break;
  }
  if (status.ok()) *log = std::make_unique<DosTextReader>(std::move(file));
  return status;
}

// Only the report goes out line by line with names passed through the console's form. CSV and JSON
// are each built whole and written as they are, without an added line end.
void PrintTotals(Console& console, ReportForm form, const RunState& state) {
  switch (form) {
    case ReportForm::kReport: {
      // Host and forum names come from files: on a terminal their control
      // bytes show as stand-ins.
      auto shown = [&console](std::string_view name) { return console.Shown(name); };
      for (const std::string& line : ReportLines(TotalsOf(state), shown)) console.Line(line);
      return;
    }
    case ReportForm::kCsv: console.Text(CsvReport(TotalsOf(state))); return;
    case ReportForm::kJson: console.Text(JsonReport(TotalsOf(state))); return;
  }
}

// Takes the names from the command line, not from RunState, because the run's state is already
// destroyed when Run calls this from its exception handler.
int OutOfMemory(Console& console, const CommandLine& command_line) {
  console.Line("Not enough memory to total " + command_line.log_name);
  Diagnose(console, command_line.log_path, dos::Status{dos::kNotEnoughMemory});
  return kFailure;
}

// The order of the loads decides which message appears when several files are missing: hosts
// first, then the log, then the rates. Each failure returns before parsing starts, and totals are
// printed only after a complete parse, so a read error halfway leaves no partial figures.
int Report(Console& console, const CommandLine& command_line, const dos::Date& today) {
  // Scripts get the totals alone: no banner, no progress.
  const bool report = command_line.form == ReportForm::kReport;
  auto state = std::make_unique<RunState>();
  state->log_name = command_line.log_name;

  std::string why;
  if (!LoadHostTable(&state->hosts, kHostsFileName, &why)) {
    console.Line("HOSTS.DB not found.  TELACCT must be run from the TELVO directory");
    Diagnose(console, kHostsFileName, why);
    return kFailure;
  }
  std::unique_ptr<DosTextReader> log;
  if (dos::Status status = OpenLog(command_line, &log); !status.ok()) {
    console.Line(state->log_name + " not found.  TELACCT must be run from the TELVO directory");
    Diagnose(console, command_line.log_path, status);
    return kFailure;
  }
  if (!LoadRates(&state->rates, kRatesFileName, &why)) {
    console.Line("TELVO.RAT not found.  Run \"TELACCT /R\" to generate rates file");
    Diagnose(console, kRatesFileName, why);
    return kFailure;
  }

  if (report) console.Progress("Parsing log file...");
  ParseResult parsed = ParseLog(log.get(), today, state.get());
  // The reader is no longer needed, whatever the outcome, so it goes before any message or total
  // is written.
  log.reset();
  // Ends the progress line, so that the totals or an error message start on a line of their own.
  if (report) console.Line();
  switch (parsed.outcome) {
    case ParseOutcome::kDone: break;
    case ParseOutcome::kOutOfMemory:
      return OutOfMemory(console, command_line);
    case ParseOutcome::kReadError:
      console.Line(state->log_name + " could not be read (DOS error " + std::to_string(parsed.status.code) + ")");
      Diagnose(console, command_line.log_path, parsed.status);
      return kFailure;
  }
  PrintTotals(console, command_line.form, *state);
  return kSuccess;
}

int Run(Console& console, const std::vector<std::string_view>& words) {
  dos::Date today = dos::Today();
  // The date is taken once and serves both the default log name and the parsing, so a run that
  // crosses midnight does not mix two days.
  CommandLine command_line = ReadCommandLine(words, DefaultLogName(today));
  // The banner is left out only for a CSV or JSON report. Help, option errors and the rates form
  // show it whatever the form.
  if (command_line.command != Command::kReport || command_line.form == ReportForm::kReport) {
    console.Line("TELACCT 1.1 (14-Mar-92) - Accounting log utility for Telvo");
    console.Line();
  }
  switch (command_line.command) {
    case Command::kBadOption:
      SyntaxHelp(console);
      Diagnose(console, command_line.bad_option, command_line.bad_option_reason);
      return kFailure;
    case Command::kSyntaxHelp:
      SyntaxHelp(console);
      // Asking for the syntax gives the failure status too, as no report was made.
      return kFailure;
    case Command::kEditRates:
      return EditRates(console);
    case Command::kReport:
      break;
  }
  // Memory can run out in two ways: ParseLog may return it as an outcome, handled in Report, or an
  // allocation may throw and end up here.
  try {
    return Report(console, command_line, today);
  } catch (const std::bad_alloc&) {
    // The exception may have left the progress text without its line end, so the line is closed
    // before the message.
    if (command_line.form == ReportForm::kReport) console.Line();
    return OutOfMemory(console, command_line);
  }
}

}  // namespace

int RunTelacct(int argc, char** argv) {
  dos::TreatFileSizeLimitAsDiskFull();
  // Skips the program name. The views point into argv, which outlives the run.
  std::vector<std::string_view> words(argv + 1, argv + argc);
  Console console;
  // Run has finished all its output before Finish is called, and what Finish returns, not Run's
  // own status, is the result.
  return console.Finish(Run(console, words));
}
