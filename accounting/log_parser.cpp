#include "accounting/log_parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "accounting/date_time.h"
#include "accounting/pricing.h"
#include "accounting/word_bytes.h"
#include "common/text.h"

namespace {

constexpr std::size_t kWordLimit = 9;   // a start time, date or duration word
constexpr std::size_t kDurationLength = 8;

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

// The last step of a connection line: the text between the first `(` and
// the first `)` after it names the current host when it reads as a number.
void TakeHostNumber(std::string_view text, RunState* state) {
  std::size_t open = text.find('(');
  if (open == std::string_view::npos) return;
  text.remove_prefix(open + 1);
  // The usual one to four digits and `)`, which always fit, read at once.
  int number = 0;
  std::size_t digits = 0;
  while (digits < 4 && digits < text.size() && IsDigit(text[digits])) number = number * 10 + (text[digits++] - '0');
  if (digits > 0 && digits < text.size() && text[digits] == ')') {
    state->current_host = static_cast<std::int16_t>(number);
    return;
  }
  std::size_t close = text.find(')');
  if (close == std::string_view::npos) return;
  if (auto number = HostNumberOf(Trim(text.substr(0, close)))) state->current_host = *number;
}

// The general rules, line kind by line kind.

void ConnectionLine(std::string_view line, const dos::Date& today, RunState* state) {
  std::string_view text = Trim(line);
  std::string_view time_word = LastWord(text);
  SecondsOfDay start = ClockTimeFromText(Trim(time_word.substr(0, kWordLimit)));
  // Signed comparison: an unreadable start (-1) lies outside a window from midnight on.
  state->prime = state->rates.prime_starts <= start && start <= state->rates.prime_ends;

  text = Trim(text.substr(0, text.size() - time_word.size()));
  DayNumber date = LogDateFromText(Trim(LastWord(text).substr(0, kWordLimit)), today);
  int weekday = DayOfWeek(date);
  if (weekday == 0 || weekday == 6) state->prime = false;

  TakeHostNumber(text, state);
}

void ForumLine(std::string_view line, RunState* state) {
  std::string_view text = Trim(line.substr(1));
  std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return;
  std::string_view name = text.substr(0, std::min(blank, kForumNameLength));
  SecondsOfDay seconds = Duration(Trim(text.substr(blank)));
  ForumUsage& forum = state->forum_usage.FindOrAdd(name, [&] { return ForumUsage{name, 0}; });
  forum.seconds += seconds;
}

void NonAutoLine(std::string_view line, RunState* state) {
  std::string_view text = Trim(line);
  std::size_t blank = text.rfind(' ');
  std::string_view word = blank == std::string_view::npos ? text : text.substr(blank);
  state->non_auto_seconds += Duration(Trim(word.substr(0, kWordLimit)));
}

void ConnectTimeLine(std::string_view line, RunState* state) {
  // The duration starts two characters before the first colon.
  std::size_t colon = line.find(':');
  if (colon != std::string_view::npos && colon > 2) line.remove_prefix(colon - 2);
  if (state->current_host == 0) return;
  SecondsOfDay seconds = Duration(Trim(line.substr(0, kDurationLength)));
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

constexpr std::uint64_t kEachByte = 0x0101010101010101ull;

// Reads "hh:mm:ss" with both colons and every digit in place, as
// ClockTimeFromText does; false, for the rules to read it, when it is not
// of that shape. Checks the eight bytes at once.
[[gnu::always_inline]] inline bool ReadClock(const char* text, SecondsOfDay* seconds) {
  static constexpr char kColons[8] = {0, 0, ':', 0, 0, ':', 0, 0};
  static constexpr char kDigits[8] = {'\xFF', '\xFF', 0, '\xFF', '\xFF', 0, '\xFF', '\xFF'};
  const std::uint64_t word = Load8(text);
  const std::uint64_t digit_places = Load8(kDigits);
  // Each digit byte less '0' is 0 to 9: no high half, nor after adding 6.
  const std::uint64_t values = (word ^ kEachByte * '0') & digit_places;
  const std::uint64_t misfits =
      ((word & ~digit_places) ^ Load8(kColons)) | ((values | (values + kEachByte * 6)) & kEachByte * 0xF0);
  if (misfits != 0) return false;
  unsigned hours, minutes, secs;
  bool out_of_range;
  if constexpr (std::endian::native == std::endian::little) {
    // Each byte times ten plus the next: the two-digit numbers at 0, 3 and
    // 6, each below 100, so no byte carries into the next.
    const std::uint64_t pairs = values * 10 + (values >> 8);
    // Hours above 23 and minutes or seconds above 60 reach 128 in their byte.
    constexpr std::uint64_t kBias = std::uint64_t{128 - 61} << 48 | std::uint64_t{128 - 61} << 24 | (128 - 24);
    out_of_range = ((pairs + kBias) & (std::uint64_t{0x80} << 48 | std::uint64_t{0x80} << 24 | 0x80)) != 0;
    hours = pairs & 0xFF;
    minutes = pairs >> 24 & 0xFF;
    secs = pairs >> 48 & 0xFF;
  } else {
    auto two = [&](int i) {
      return static_cast<unsigned>(text[i] - '0') * 10 + static_cast<unsigned>(text[i + 1] - '0');
    };
    hours = two(0), minutes = two(3), secs = two(6);
    out_of_range = hours > 23 || minutes > 60 || secs > 60;
  }
  if (out_of_range) {
    *seconds = kBadTime;
    return true;
  }
  unsigned total = hours * 3600 + minutes * 60 + secs;
  *seconds = static_cast<SecondsOfDay>(total >= 86400 ? total - 86400 : total);  // 23:60:60 wraps
  return true;
}

// Whether `text` holds a blank, looked for a word at a time.
bool HasBlank(std::string_view text) {
  auto blank_in = [](std::uint64_t word) {
    word ^= kEachByte * ' ';  // a blank becomes a zero byte
    return ((word - kEachByte) & ~word & kEachByte * 0x80) != 0;
  };
  const std::size_t size = text.size();
  if (size >= 8) {
    for (std::size_t i = 0; i + 8 < size; i += 8) {
      if (blank_in(Load8(text.data() + i))) return true;
    }
    return blank_in(Load8(text.data() + size - 8));
  }
  if (size >= 4) return blank_in(std::uint64_t{Load4(text.data())} << 32 | Load4(text.data() + size - 4));
  for (char c : text) {
    if (c == ' ') return true;
  }
  return false;
}

// Ends in " dd-nnn-yy hh:mm:ss", with no blank inside the date.
bool QuickConnectionLine(std::string_view line, const dos::Date& today, RunState* state) {
  const std::size_t n = line.size();
  SecondsOfDay start = 0;
  if (n < 20 || line[n - 9] != ' ' || line[n - 19] != ' ' || !ReadClock(line.data() + n - 8, &start)) return false;
  const std::string_view date = line.substr(n - 18, kLogDatePicture.size());
  if (!IsDigit(date[0]) || !IsDigit(date[1]) || !IsDigit(date[7]) || !IsDigit(date[8])) return false;
  if (date[2] == ' ' || date[3] == ' ' || date[4] == ' ' || date[5] == ' ' || date[6] == ' ') return false;
  state->prime = state->rates.prime_starts <= start && start <= state->rates.prime_ends;
  int weekday = DayOfWeek(LogDateFromText(date, today));
  if (weekday == 0 || weekday == 6) state->prime = false;
  TakeHostNumber(line.substr(0, n - 9), state);
  return true;
}

// The usage record of the current host (not 0), remembered by position
// while the host stays the same: positions never change, as lists only grow.
struct HostMemo {
  static constexpr std::size_t kNone = ~std::size_t{0};
  std::int16_t host = 0;
  std::size_t position = kNone;

  HostUsage& Of(RunState* state) {
    if (position == kNone || host != state->current_host) {
      host = state->current_host;
      HostUsage& usage = state->host_usage.FindOrAdd(
          host, [&] { return NewHostUsage(host, state->rates, state->hosts); });
      position = static_cast<std::size_t>(&usage - state->host_usage.records().data());
      return usage;
    }
    return state->host_usage.record(position);
  }
};

// The usage records of the forums met lately, found by the name's bytes
// without a look at the list: forum lines come in their thousands for a few
// hundred forums.
class ForumMemo {
 public:
  // At least 8 bytes must be readable from the start of `name`, even when it
  // is shorter.
  ForumUsage& Of(std::string_view name, RunState* state) {
    const std::size_t size = name.size();
    if (size == 0 || size > 16) return FindOrAdd(name, state);
    // Only the name's own bytes count; the choices below compile to no jumps.
    const std::uint64_t all = ~std::uint64_t{0};
    const std::size_t head_size = std::min<std::size_t>(size, 8);
    std::uint64_t head = Load8(name.data());
    if constexpr (std::endian::native == std::endian::little) {
      head &= all >> (64 - 8 * head_size);
    } else {
      head &= all << (64 - 8 * head_size);
    }
    const std::uint64_t tail = Load8(name.data() + std::max<std::size_t>(size, 8) - 8) & (size > 8 ? all : 0);
    const std::uint64_t mixed = (head ^ (tail * 0x9E3779B97F4A7C15ull) ^ size) * 0xFF51AFD7ED558CCDull;
    Entry& entry = entries_[mixed >> (64 - kBits)];
    if (entry.head != head || entry.tail != tail || entry.size != size) {
      ForumUsage& usage = FindOrAdd(name, state);
      entry = Entry{head, tail, static_cast<std::uint32_t>(&usage - state->forum_usage.records().data()),
                    static_cast<std::uint32_t>(size)};
      return usage;
    }
    return state->forum_usage.record(entry.position);
  }

 private:
  static constexpr int kBits = 10;
  static ForumUsage& FindOrAdd(std::string_view name, RunState* state) {
    return state->forum_usage.FindOrAdd(name, [&] { return ForumUsage{name, 0}; });
  }
  struct Entry {
    std::uint64_t head = 0;  // the name's first 8 bytes, zero past its end
    std::uint64_t tail = 0;  // its last 8 bytes when longer than 8, else 0
    std::uint32_t position = 0;
    std::uint32_t size = 0;  // 0: free
  };
  std::array<Entry, std::size_t{1} << kBits> entries_{};
};

// What the quick way remembers between lines.
struct Memos {
  HostMemo host;
  ForumMemo forum;
};

// A name without blanks, one blank, "hh:mm:ss".
bool QuickForumLine(std::string_view line, RunState* state, ForumMemo* memo) {
  const std::size_t n = line.size();
  SecondsOfDay seconds = 0;
  if (n < 11 || static_cast<unsigned char>(line[1]) <= ' ' || line[n - 9] != ' ' ||
      !ReadClock(line.data() + n - 8, &seconds)) {
    return false;
  }
  std::string_view name = line.substr(1, n - 10);
  if (HasBlank(name)) return false;
  // The clock follows the name, so 8 bytes can be read from its start.
  ForumUsage& forum = memo->Of(name.substr(0, kForumNameLength), state);
  forum.seconds += std::max(seconds, 0);
  return true;
}

// Ends in " hh:mm:ss".
bool QuickNonAutoLine(std::string_view line, RunState* state) {
  const std::size_t n = line.size();
  SecondsOfDay seconds = 0;
  if (n < 10 || line[n - 9] != ' ' || !ReadClock(line.data() + n - 8, &seconds)) return false;
  state->non_auto_seconds += std::max(seconds, 0);
  return true;
}

// "hh:mm:ss" from the third character, its first colon the first of the line.
bool QuickConnectTimeLine(std::string_view line, RunState* state, HostMemo* memo) {
  SecondsOfDay seconds = 0;
  if (line.size() < 10 || line[1] == ':' || !ReadClock(line.data() + 2, &seconds)) return false;
  if (state->current_host == 0) return true;
  HostUsage& usage = memo->Of(state);
  (state->prime ? usage.prime_seconds : usage.non_prime_seconds) += std::max(seconds, 0);
  return true;
}

// The fast reader: each line by its quick shape, else by the rules.
inline void ParseLine(std::string_view line, const dos::Date& today, RunState* state, Memos* memo) {
  if (line.empty()) return;
  switch (line[0]) {
    case '!':
      if (!QuickConnectTimeLine(line, state, &memo->host)) ConnectTimeLine(line, state);
      break;
    case ' ':
    case '%':
      if (!QuickForumLine(line, state, &memo->forum)) ForumLine(line, state);
      break;
    case '$':
      if (!QuickConnectionLine(line, today, state)) ConnectionLine(line, today, state);
      break;
    case '@':
      if (!QuickNonAutoLine(line, state)) NonAutoLine(line, state);
      break;
    default: break;  // comments (`;`) and anything unknown
  }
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

struct LogLineReader::Memo : Memos {};

LogLineReader::LogLineReader(const dos::Date& today, RunState* state)
    : today_(today), state_(state), memo_(std::make_unique<Memo>()) {}

LogLineReader::~LogLineReader() = default;

void LogLineReader::Line(std::string_view line) { ParseLine(line, today_, state_, memo_.get()); }

void ParseLogLine(std::string_view line, const dos::Date& today, RunState* state) {
  LogLineReader(today, state).Line(line);
}

ParseResult ParseLog(DosTextReader* log, const dos::Date& today, RunState* state) {
  state->prime = true;
  try {
    LogLineReader reader(today, state);
    while (true) {
      std::string_view line;
      bool end = false;
      dos::Status status = log->ReadLine(&line, &end);
      if (!status.ok()) return ParseResult{ParseOutcome::kReadError, status};
      if (end) return ParseResult{};
      reader.Line(line);
    }
  } catch (const std::bad_alloc&) {
    return ParseResult{ParseOutcome::kOutOfMemory, {}};
  }
}
