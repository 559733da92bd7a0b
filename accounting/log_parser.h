#pragma once

// Reads a month's connection log into the run's totals. Each line is told by
// its first character:
//   `$`  a connection: its start time and date decide prime or non-prime
//        time, and a "(n)" names the host that the following time belongs to
//   `!`  connect time of the current connection
//   `%` or a blank  time spent in a forum: name and duration
//   `@`  manual (non-auto) online time
// Every other line, and every line that does not read, is skipped.

#include <memory>
#include <string_view>

#include "accounting/run_state.h"
#include "common/dos_text_file.h"
#include "platform/dos/dos_date.h"
#include "platform/dos/dos_file.h"

// Applies log lines to the run state, one at a time. `today` stands in for a
// date that is not in the log's picture. Throws std::bad_alloc when a list
// cannot grow. Lines of the shapes the reader writes take a quick way, which
// remembers the usage records it met lately.
class LogLineReader {
 public:
  LogLineReader(const dos::Date& today, RunState* state);
  ~LogLineReader();
  void Line(std::string_view line);

 private:
  struct Memo;
  dos::Date today_;
  RunState* state_;
  std::unique_ptr<Memo> memo_;
};

// One line by a reader of its own.
void ParseLogLine(std::string_view line, const dos::Date& today, RunState* state);
// The same by the general rules alone; the quick way must agree with it.
void ParseLogLineByRules(std::string_view line, const dos::Date& today, RunState* state);

enum class ParseOutcome { kDone, kOutOfMemory, kReadError };

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::kDone;
  dos::Status status;  // the read failure, for kReadError
};

// Reads every line of the log. Starts with the prime flag set.
ParseResult ParseLog(DosTextReader* log, const dos::Date& today, RunState* state);
