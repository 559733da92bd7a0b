#include "accounting/log_parser.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <optional>
#include <string>

#include "accounting/date_time.h"
#include "accounting/pricing.h"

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

  std::size_t open = text.find('(');
  if (open == std::string_view::npos) return;
  text.remove_prefix(open + 1);
  std::size_t close = text.find(')');
  if (close == std::string_view::npos) return;
  if (auto number = HostNumberOf(Trimmed(text.substr(0, close)))) state->current_host = *number;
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

}  // namespace

void ParseLogLine(std::string_view line, const dos::Date& today, RunState* state) {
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

ParseResult ParseLog(DosTextReader* log, const dos::Date& today, RunState* state) {
  state->prime = true;
  try {
    std::string_view line;
    while (true) {
      bool end = false;
      dos::Status status = log->ReadLine(&line, &end);
      if (!status.ok()) return ParseResult{ParseOutcome::kReadError, status};
      if (end) return ParseResult{};
      ParseLogLine(line, today, state);
    }
  } catch (const std::bad_alloc&) {
    return ParseResult{ParseOutcome::kOutOfMemory, {}};
  }
}
