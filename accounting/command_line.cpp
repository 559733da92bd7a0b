/*
 * Turns the typed words into one CommandLine, starting from the default log and letting later
 * words overwrite what earlier ones set. The double-dash options are tested before the switches,
 * because the switch branch would silently skip them. Help, the rates form and a bad option return
 * at once with a fresh record, dropping what was gathered; a log word or a format lets the loop go
 * on.
 */
#include "accounting/command_line.h"

#include <optional>

#include "accounting/date_time.h"
#include "common/file_names.h"
#include "common/text.h"
#include "platform/dos/dos_path.h"

namespace {

// The log file as typed, with the extension LOG; an extension typed as LOG
// in any case stays as typed.
std::string LogPath(std::string_view typed) {
  // The size test must precede the substr, whose start would wrap below zero for a short name: a.b
  // has an extension but only three characters.
  if (HasExtension(typed) && typed.size() >= 4 && dos::UpperCasePath(typed.substr(typed.size() - 4)) == ".LOG") {
    return std::string(typed);
  }
  return ReplaceExtension(typed, "LOG");
}

constexpr std::string_view kFormatOption = "--format";
constexpr std::string_view kLogOption = "--log";

// The option's value when `word` is "--option=value".
std::optional<std::string_view> OptionValue(std::string_view word, std::string_view option) {
  // The size test guards the index after it. --formats=csv fails here because an s, not =, follows
  // the option.
  if (word.substr(0, option.size()) != option || word.size() == option.size() || word[option.size()] != '=') {
    return std::nullopt;
  }
  return word.substr(option.size() + 1);
}

CommandLine Only(Command command) {
  CommandLine line;
  line.command = command;
  return line;
}

CommandLine BadOption(std::string_view word, std::string_view reason) {
  CommandLine line;
  line.command = Command::kBadOption;
  line.bad_option = word;
  line.bad_option_reason = reason;
  return line;
}

}  // namespace

std::string DefaultLogName(const dos::Date& today) {
  return ReplaceExtension(DateToText(DayNumberOf(today), kLogNamePicture), "LOG");
}

CommandLine ReadCommandLine(const std::vector<std::string_view>& words, std::string default_log_name) {
  CommandLine line;
  // Copied before the next line moves the string away.
  line.log_name = default_log_name;
  line.log_path = std::move(default_log_name);
  for (std::string_view word : words) {
    if (word.empty()) continue;  // not a word of a DOS command tail
    // Without this a bare option would fall through to the switches and be ignored.
    if (word == kFormatOption || word == kLogOption) return BadOption(word, "needs a value (--format=csv, --log=FILE)");
    if (std::optional<std::string_view> form = OptionValue(word, kFormatOption)) {
      if (*form == "report") line.form = ReportForm::kReport;
      else if (*form == "csv") line.form = ReportForm::kCsv;
      else if (*form == "json") line.form = ReportForm::kJson;
      else return BadOption(word, "unknown format (report, csv or json)");
      continue;
    }
    if (std::optional<std::string_view> path = OptionValue(word, kLogOption)) {
      if (path->empty()) return BadOption(word, "needs a file name (--log=FILE, or --log=- for standard input)");
      line.log_source = *path == "-" ? LogSource::kStandardInput : LogSource::kPathAsGiven;
      line.log_name = *path;
      line.log_path = *path;
      continue;
    }
    if (word[0] == '?') return Only(Command::kSyntaxHelp);
    // /R and /? are this program's own: no file at the root makes them paths.
    if ((word[0] == '/' && !WordIsPath(word, "LOG", "R?")) || word[0] == '-') {
      char option = word.size() > 1 ? UpperCase(word[1]) : '\0';
      if (option == 'R') return Only(Command::kEditRates);
      if (option == '?') return Only(Command::kSyntaxHelp);
      continue;
    }
    // Set again here, since an earlier --log may have chosen another source.
    line.log_source = LogSource::kDosName;
    line.log_path = LogPath(word);
    line.log_name = dos::UpperCasePath(line.log_path);
  }
  return line;
}
