#include "accounting/command_line.h"

#include "accounting/date_time.h"
#include "common/file_names.h"
#include "common/text.h"
#include "platform/dos/dos_path.h"

namespace {

// The log file as typed, with the extension LOG; an extension typed as LOG
// in any case stays as typed.
std::string LogPath(std::string_view typed) {
  if (HasExtension(typed) && typed.size() >= 4 && dos::UpperCasePath(typed.substr(typed.size() - 4)) == ".LOG") {
    return std::string(typed);
  }
  return ReplaceExtension(typed, "LOG");
}

}  // namespace

std::string DefaultLogName(const dos::Date& today) {
  return ReplaceExtension(DateToText(DayNumberOf(today), kLogNamePicture), "LOG");
}

CommandLine ReadCommandLine(const std::vector<std::string_view>& words, std::string default_log_name) {
  CommandLine line;
  line.log_name = default_log_name;
  line.log_path = std::move(default_log_name);
  for (std::string_view word : words) {
    if (word.empty()) continue;  // not a word of a DOS command tail
    if (word[0] == '?') return CommandLine{Command::kSyntaxHelp, {}, {}};
    // /R and /? are this program's own: no file at the root makes them paths.
    if ((word[0] == '/' && !WordIsPath(word, "LOG", "R?")) || word[0] == '-') {
      char option = word.size() > 1 ? UpperCase(word[1]) : '\0';
      if (option == 'R') return CommandLine{Command::kEditRates, {}, {}};
      if (option == '?') return CommandLine{Command::kSyntaxHelp, {}, {}};
      continue;
    }
    line.log_path = LogPath(word);
    line.log_name = dos::UpperCasePath(line.log_path);
  }
  return line;
}
