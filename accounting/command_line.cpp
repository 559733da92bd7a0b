#include "accounting/command_line.h"

#include "accounting/date_time.h"
#include "common/file_names.h"
#include "common/text.h"

std::string DefaultLogName(const dos::Date& today) {
  return ReplaceExtension(DateToText(DayNumberOf(today), kLogNamePicture), "LOG");
}

CommandLine ReadCommandLine(const std::vector<std::string_view>& words, std::string default_log_name) {
  CommandLine line;
  line.log_name = std::move(default_log_name);
  for (std::string_view typed : words) {
    if (typed.empty()) continue;  // not a word of a DOS command tail
    std::string word = UpperCase(typed);
    if (word[0] == '?') return CommandLine{Command::kSyntaxHelp, {}};
    if (word[0] == '/' || word[0] == '-') {
      char option = word.size() > 1 ? word[1] : '\0';
      if (option == 'R') return CommandLine{Command::kEditRates, {}};
      if (option == '?') return CommandLine{Command::kSyntaxHelp, {}};
      continue;
    }
    line.log_name = ReplaceExtension(word, "LOG").substr(0, kMaxLogNameLength);
  }
  return line;
}
