#include "accounting/log_parser.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "accounting/date_time.h"
#include "accounting/pricing.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t kWordLimit = 9;   // a start time, date or duration word
constexpr std::size_t kDurationLength = 8;

// Trim, inlined here because the parser trims several times a line.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// The first `c` in a short text.
std::size_t Find(std::string_view text, char c) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == c) return i;
  }
  return std::string_view::npos;
}

// From the character after the last blank to the end (all when no blank).
std::string_view LastWord(std::string_view text) {
  std::size_t blank = text.rfind(' ');
  return blank == std::string_view::npos ? text : text.substr(blank + 1);
}

// An unreadable duration (-1) adds nothing rather than taking a second off.
SecondsOfDay Duration(std::string_view text) {
  SecondsOfDay seconds = ClockTimeFromText(text);
  return seconds < 0 ? 0 : seconds;
}

// A signed 16-bit decimal number, with an optional sign.
std::optional<std::int16_t> HostNumberOf(std::string_view text) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  }
  std::int16_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// The last step of a connection line: the text between the first `(` and the
// first `)` after it names the current host when it reads as a number.
void TakeHostNumber(std::string_view text, RunState* state) {
  std::size_t open = text.find('(');
  if (open == std::string_view::npos) return;
  text.remove_prefix(open + 1);
  // The usual "(12)": up to four digits, which always fit, read straight away.
  int number = 0;
  std::size_t digits = 0;
  while (digits < 4 && digits < text.size() && IsDigit(text[digits])) number = number * 10 + (text[digits++] - '0');
  if (digits > 0 && digits < text.size() && text[digits] == ')') {
    state->current_host = static_cast<std::int16_t>(number);
    return;
  }
  std::size_t close = text.find(')');
  if (close == std::string_view::npos) return;
  if (auto number_read = HostNumberOf(Trimmed(text.substr(0, close)))) state->current_host = *number_read;
}

void ConnectionLine(std::string_view line, const dos::Date& today, RunState* state) {
  std::string_view text = Trimmed(line);
  std::string_view time_word = LastWord(text);
  SecondsOfDay start = ClockTimeFromText(Trimmed(time_word.substr(0, kWordLimit)));
  // Signed comparison: an unreadable start (-1) lies outside a window from midnight on.
  state->prime = state->rates.prime_starts <= start && start <= state->rates.prime_ends;

  text = Trimmed(text.substr(0, text.size() - time_word.size()));
  DayNumber date = LogDateFromText(Trimmed(LastWord(text).substr(0, kWordLimit)), today);
  int weekday = DayOfWeek(date);
  if (weekday == 0 || weekday == 6) state->prime = false;

  TakeHostNumber(text, state);
}

void ForumLine(std::string_view line, RunState* state) {
  std::string_view text = Trimmed(line.substr(1));
  std::size_t blank = Find(text, ' ');
  if (blank == std::string_view::npos) return;
  std::string_view name = text.substr(0, std::min(blank, kForumNameLength));
  SecondsOfDay seconds = Duration(Trimmed(text.substr(blank)));
  ForumUsage& forum = state->forum_usage.FindOrAdd(name, [&] { return ForumUsage{name, 0}; });
  forum.seconds += seconds;
}

void NonAutoLine(std::string_view line, RunState* state) {
  std::string_view text = Trimmed(line);
  std::size_t blank = text.rfind(' ');
  std::string_view word = blank == std::string_view::npos ? text : text.substr(blank);
  state->non_auto_seconds += Duration(Trimmed(word.substr(0, kWordLimit)));
}

void ConnectTimeLine(std::string_view line, RunState* state) {
  // The duration starts two characters before the first colon.
  std::size_t colon = Find(line, ':');
  if (colon != std::string_view::npos && colon > 2) line.remove_prefix(colon - 2);
  if (state->current_host == 0) return;
  SecondsOfDay seconds = Duration(Trimmed(line.substr(0, kDurationLength)));
  std::int16_t host = state->current_host;
  HostUsage& usage = state->host_usage.FindOrAdd(
      host, [&] { return NewHostUsage(host, state->rates, state->hosts); });
  (state->prime ? usage.prime_seconds : usage.non_prime_seconds) += seconds;
}

// The lines as the reader writes them, with nothing to trim around their
// words: "$ text (2) 14-Mar-92 18:59:30", "! 00:47:12", "%FORUM 00:12:34" and
// "@ text 00:05:10". Each takes its words where the rules above would find
// them, straight from their known places, and returns false, having changed
// nothing, for a line of any other shape; the rules then read it.

// "hh:mm:ss" with every digit in place.
bool IsClockShape(const char* text) {
  return IsDigit(text[0]) && IsDigit(text[1]) && text[2] == ':' && IsDigit(text[3]) && IsDigit(text[4]) &&
         text[5] == ':' && IsDigit(text[6]) && IsDigit(text[7]);
}

// Ends in " dd-nnn-yy hh:mm:ss", with no blank inside the date.
bool QuickConnectionLine(std::string_view line, const dos::Date& today, RunState* state) {
  const std::size_t n = line.size();
  if (n < 20 || line[n - 9] != ' ' || line[n - 19] != ' ' || !IsClockShape(line.data() + n - 8)) return false;
  const char* date = line.data() + n - 18;
  if (!IsDigit(date[0]) || !IsDigit(date[1]) || !IsDigit(date[7]) || !IsDigit(date[8])) return false;
  for (int i = 2; i < 7; ++i) {
    if (date[i] == ' ') return false;
  }
  SecondsOfDay start = ClockTimeFromText(line.substr(n - 8));
  state->prime = state->rates.prime_starts <= start && start <= state->rates.prime_ends;
  int weekday = DayOfWeek(LogDateFromText(std::string_view(date, kLogDatePicture.size()), today));
  if (weekday == 0 || weekday == 6) state->prime = false;
  TakeHostNumber(line.substr(0, n - 9), state);
  return true;
}

// A name without blanks, one blank, "hh:mm:ss".
bool QuickForumLine(std::string_view line, RunState* state) {
  const std::size_t n = line.size();
  if (n < 11 || static_cast<unsigned char>(line[1]) <= ' ' || line[n - 9] != ' ' ||
      !IsClockShape(line.data() + n - 8)) {
    return false;
  }
  std::string_view name = line.substr(1, n - 10);
  for (char c : name) {
    if (c == ' ') return false;
  }
  name = name.substr(0, kForumNameLength);
  SecondsOfDay seconds = Duration(line.substr(n - 8));
  ForumUsage& forum = state->forum_usage.FindOrAdd(name, [&] { return ForumUsage{name, 0}; });
  forum.seconds += seconds;
  return true;
}

// Ends in " hh:mm:ss".
bool QuickNonAutoLine(std::string_view line, RunState* state) {
  const std::size_t n = line.size();
  if (n < 10 || line[n - 9] != ' ' || !IsClockShape(line.data() + n - 8)) return false;
  state->non_auto_seconds += Duration(line.substr(n - 8));
  return true;
}

// "hh:mm:ss" from the third character, its first colon the first of the line.
bool QuickConnectTimeLine(std::string_view line, RunState* state) {
  if (line.size() < 10 || line[1] == ':' || !IsClockShape(line.data() + 2)) return false;
  if (state->current_host == 0) return true;
  SecondsOfDay seconds = Duration(line.substr(2, kDurationLength));
  std::int16_t host = state->current_host;
  HostUsage& usage = state->host_usage.FindOrAdd(
      host, [&] { return NewHostUsage(host, state->rates, state->hosts); });
  (state->prime ? usage.prime_seconds : usage.non_prime_seconds) += seconds;
  return true;
}

// The first CR in [begin, end), or nullptr.
const char* FindCr(const char* begin, const char* end) {
#if defined(__SSE2__)
  // Log lines are short: a library call per line would cost more than the search.
  const __m128i cr = _mm_set1_epi8('\r');
  for (; end - begin >= 16; begin += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
    if (mask != 0) return begin + __builtin_ctz(mask);
  }
#endif
  return static_cast<const char*>(std::memchr(begin, '\r', static_cast<std::size_t>(end - begin)));
}

// Parses the lines of `text` that end in CR LF inside it, as the reader
// would deliver them; returns the length of those lines.
std::size_t ParseWholeLines(std::string_view text, const dos::Date& today, RunState* state) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* next = begin;
  while (true) {
    const char* cr = FindCr(next, end);
    if (cr == nullptr || cr + 1 == end || cr[1] != '\n') break;
    ParseLogLine(std::string_view(next, std::min<std::size_t>(static_cast<std::size_t>(cr - next), kMaxTextLine)),
                 today, state);
    next = cr + 2;
  }
  return static_cast<std::size_t>(next - begin);
}

}  // namespace

void ParseLogLineByRules(std::string_view line, const dos::Date& today, RunState* state) {
  if (line.empty()) return;
  switch (line[0]) {
    case '$': ConnectionLine(line, today, state); break;
    case ' ':
    case '%': ForumLine(line, state); break;
    case '@': NonAutoLine(line, state); break;
    case '!': ConnectTimeLine(line, state); break;
    default: break;  // comments (`;`) and anything unknown
  }
}

void ParseLogLine(std::string_view line, const dos::Date& today, RunState* state) {
  if (line.empty()) return;
  switch (line[0]) {
    case '$':
      if (!QuickConnectionLine(line, today, state)) ConnectionLine(line, today, state);
      break;
    case ' ':
    case '%':
      if (!QuickForumLine(line, state)) ForumLine(line, state);
      break;
    case '@':
      if (!QuickNonAutoLine(line, state)) NonAutoLine(line, state);
      break;
    case '!':
      if (!QuickConnectTimeLine(line, state)) ConnectTimeLine(line, state);
      break;
    default: break;  // comments (`;`) and anything unknown
  }
}

ParseResult ParseLog(DosTextReader* log, const dos::Date& today, RunState* state) {
  state->prime = true;
  try {
    while (true) {
      // Whole lines straight from the reader's buffer; a line that reaches
      // past it (or past a Ctrl-Z) goes through ReadLine, which reads on.
      std::string_view text;
      dos::Status status = log->Peek(&text);
      if (!status.ok()) return ParseResult{ParseOutcome::kReadError, status};
      if (text.empty()) return ParseResult{};
      std::size_t parsed = ParseWholeLines(text, today, state);
      if (parsed > 0) {
        log->Consume(parsed);
        continue;
      }
      std::string_view line;
      bool end = false;
      status = log->ReadLine(&line, &end);
      if (!status.ok()) return ParseResult{ParseOutcome::kReadError, status};
      if (end) return ParseResult{};
      ParseLogLine(line, today, state);
    }
  } catch (const std::bad_alloc&) {
    return ParseResult{ParseOutcome::kOutOfMemory, {}};
  }
}
