#pragma once

// The command line of telacct: TELACCT {/R} {logfile pathname}.

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_date.h"

enum class Command { kReport, kEditRates, kSyntaxHelp };

struct CommandLine {
  Command command = Command::kReport;
  // For kReport: the log as messages show it (a typed name upper-cased in its
  // ASCII letters only) and as it is opened (as typed, so that a file named
  // exactly so wins over other spellings).
  std::string log_name;
  std::string log_path;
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
CommandLine ReadCommandLine(const std::vector<std::string_view>& words, std::string default_log_name);
