#pragma once

// For the log parser's tests and fuzzer: one line as a log run reads it.

#include <string>
#include <string_view>

#include "accounting/log_parser.h"

// One line (without its line end): by the fast reader when it takes it,
// else by the rules.
inline void ParseLogLine(std::string_view line, const dos::Date& today, RunState* state) {
  if (line.find_first_of("\r\x1A") == std::string_view::npos) {
    std::string text(line);
    text += "\r\n";
    const std::size_t size = text.size();
    text.append(kReadAhead, '\0');
    if (ReadKnownLines(std::string_view(text.data(), size), false, today, state) == size) return;
  }
  ParseLogLineByRules(line, today, state);
}
