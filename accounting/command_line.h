#pragma once

// The command line of telacct: TELACCT {/R} {logfile pathname}.

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_date.h"

constexpr std::size_t kMaxLogNameLength = 79;

enum class Command { kReport, kEditRates, kSyntaxHelp };

struct CommandLine {
  Command command = Command::kReport;
  std::string log_name;  // upper case when typed; for kReport only
};

// The log of the month of `today` in the current directory, e.g. "Mar-92.LOG".
std::string DefaultLogName(const dos::Date& today);

// Reads the words in order, each upper-cased: a word starting with `?`, or
// `/?` / `-?`, asks for the syntax help; `/R` or `-R` (with anything after)
// the rates form, and later words are not looked at; any other switch is
// ignored; every other word names the log (the last one wins), with the
// extension LOG and cut to 79 characters.
CommandLine ReadCommandLine(const std::vector<std::string_view>& words, std::string default_log_name);
