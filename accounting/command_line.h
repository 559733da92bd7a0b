#pragma once

// The command line of telacct: TELACCT {/R} {logfile pathname}.

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_date.h"

enum class Command { kReport, kEditRates, kSyntaxHelp, kBadOption };

// How the totals are printed: the fixed report, or for scripts CSV or JSON.
enum class ReportForm { kReport, kCsv, kJson };

// Where the log comes from: a DOS name (found whatever its case, `\` a
// separator, the extension LOG added), a path used exactly as given, or
// standard input.
enum class LogSource { kDosName, kPathAsGiven, kStandardInput };

struct CommandLine {
  Command command = Command::kReport;
  // For kReport: the log as messages show it (a typed DOS name upper-cased
  // in its ASCII letters only; a --log path as given, "-" for standard
  // input) and as it is opened (as typed, so that a file named exactly so
  // wins over other spellings).
  std::string log_name;
  std::string log_path;
  LogSource log_source = LogSource::kDosName;
  ReportForm form = ReportForm::kReport;
  // For kBadOption: the word and what is wrong with it.
  std::string bad_option;
  std::string bad_option_reason;
};

// The log of the month of `today` in the current directory, e.g. "Mar-92.LOG".
std::string DefaultLogName(const dos::Date& today);

// Reads the words in order: a word starting with `?`, or `/?` / `-?`, asks
// for the syntax help; `/R` or `-R` (in either case, with anything after)
// the rates form, and later words are not looked at; any other switch is
// ignored. A word starting with `/` is a path, not a switch, when it holds
// another `/` or `\`, or names an existing file once `.LOG` is added. Every
// other word names the log (the last one wins), with the extension LOG;
// paths are never cut.
//
// Two Linux options, in the long form only: --format=report|csv|json, and
// --log=FILE, which names the log as a path used as given (--log=- for
// standard input); the last log named, either way, is read. Any other value
// of them is kBadOption.
CommandLine ReadCommandLine(const std::vector<std::string_view>& words, std::string default_log_name);
