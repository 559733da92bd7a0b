#pragma once

// Reads a month's connection log into the run's totals. Each line is told by
// its first character:
//   `$`  a connection: its start time and date decide prime or non-prime
//        time, and a "(n)" names the host that the following time belongs to
//   `!`  connect time of the current connection
//   `%` or a blank  time spent in a forum: name and duration
//   `@`  manual (non-auto) online time
// Every other line, and every line that does not read, is skipped.

#include <atomic>
#include <string_view>

#include "accounting/run_state.h"
#include "common/dos_text_file.h"
#include "platform/dos/dos_date.h"
#include "platform/dos/dos_file.h"

// The fast reader: takes the whole lines at the start of `text`, each ended
// by CR LF (with `lf_line_ends`: by LF, a CR before it belonging to the
// line end), and reads them as the rules do, those of the shapes the reader
// writes at once. It stops before a line that does not end within `text`,
// one longer than 255 characters, a Ctrl-Z, and a CR without its LF, which
// the caller reads with the general reader. Reads up to kReadAhead bytes
// past the end of `text`. Returns the bytes it took. `today` stands in for
// a date that is not in the log's picture. Throws std::bad_alloc when a
// list cannot grow.
constexpr std::size_t kReadAhead = 64;
std::size_t ReadKnownLines(std::string_view text, bool lf_line_ends, const dos::Date& today, RunState* state);

// One line (without its line end) by the general rules alone; the fast
// reader must agree with it.
void ParseLogLineByRules(std::string_view line, const dos::Date& today, RunState* state);

enum class ParseOutcome { kDone, kOutOfMemory, kReadError };

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::kDone;
  dos::Status status;  // the read failure, for kReadError
};

// Reads every line of the log. Starts with the prime flag set. A large log
// is read in pieces on several threads (log_pieces.h), to the same totals.
ParseResult ParseLog(DosTextReader* log, const dos::Date& today, RunState* state);

// Reads the lines from where `log` stands to its end, on from the state as
// it is: ParseLog on one thread. With `stop`, reads no further once it is
// set (another reading has made this one needless).
ParseResult ParseLines(DosTextReader* log, const dos::Date& today, RunState* state,
                       const std::atomic<bool>* stop = nullptr);

// Parts of the rules for a reader that starts inside a log and does not
// yet know the connection its first lines belong to:
// a connection line, true when it named the current host;
bool ConnectionLineByRules(std::string_view line, const dos::Date& today, RunState* state);
// the seconds a connect-time line adds to its connection's host.
Seconds ConnectTimeByRules(std::string_view line);
