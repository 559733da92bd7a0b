#include "accounting/command_line.h"

#include "accounting/date_time.h"
#include "common/file_names.h"
#include "common/text.h"

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Upper case as the messages show a path: only a to z change, so that names
// in UTF-8 stay as typed.
std::string UpperCaseAscii(std::string_view path) {
  std::string upper(path);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

// Whether a word starting with `/` is a path rather than a switch.
bool SlashWordIsPath(std::string_view word) {
  if (word.find_first_of("/\\", 1) != std::string_view::npos) return true;
  return FileExists(AddMissingExtension(word, "LOG"));
}

// The log file as typed, with the extension LOG; an extension typed as LOG
// in any case stays as typed.
std::string LogPath(std::string_view typed) {
  std::string path = ReplaceExtension(typed, "LOG");
  if (HasExtension(typed) && UpperCaseAscii(typed.substr(typed.size() - 4)) == ".LOG") return std::string(typed);
  return path;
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
    if ((word[0] == '/' && !SlashWordIsPath(word)) || word[0] == '-') {
      char option = word.size() > 1 ? UpperCase(word[1]) : '\0';
      if (option == 'R') return CommandLine{Command::kEditRates, {}, {}};
      if (option == '?') return CommandLine{Command::kSyntaxHelp, {}, {}};
      continue;
    }
    line.log_path = LogPath(word);
    line.log_name = UpperCaseAscii(line.log_path);
  }
  return line;
}
