#include "accounting/log_parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  HostUsage& usage =
      state->host_usage.FindOrAdd(host, [&] { return NewHostUsage(host, state->rates, state->hosts); });
  (state->prime ? usage.prime_seconds : usage.non_prime_seconds) += seconds;
}

// The fast reader. It takes the lines as the reader writes them, with
// nothing to trim around their words, straight from the buffer:
// "$ text (2) 14-Mar-92 18:59:30", "! 00:47:12", "%FORUM 00:12:34",
// "@ text 00:05:10", comments and empty lines, each ended by CR LF. Each
// shape takes its words where the rules would find them, and finds the
// line's end while it reads them where it can. A line of any other shape
// is left, unchanged, to the rules.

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
  unsigned total = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Each byte times ten plus the next: the two-digit numbers at 0, 3 and
    // 6, each below 100, so no byte carries into the next.
    const std::uint64_t pairs = values * 10 + (values >> 8);
    // Hours above 23 and minutes or seconds above 60 reach 128 in their byte.
    constexpr std::uint64_t kBias = std::uint64_t{128 - 61} << 48 | std::uint64_t{128 - 61} << 24 | (128 - 24);
    if (((pairs + kBias) & (std::uint64_t{0x80} << 48 | std::uint64_t{0x80} << 24 | 0x80)) != 0) {
      *seconds = kBadTime;
      return true;
    }
    // One product puts hours * 3600 + minutes * 60 + seconds in its bits
    // from 48 on, above the other sums and below the bits that overflow.
    const unsigned __int128 product = static_cast<unsigned __int128>(pairs & 0x00FF0000FF0000FFull) *
                                      (std::uint64_t{3600} << 48 | std::uint64_t{60} << 24 | 1);
    total = static_cast<unsigned>(static_cast<std::uint64_t>(product >> 48) & 0xFFFFFF);
  } else {
    auto two = [&](int i) {
      return static_cast<unsigned>(text[i] - '0') * 10 + static_cast<unsigned>(text[i + 1] - '0');
    };
    const unsigned hours = two(0), minutes = two(3), secs = two(6);
    if (hours > 23 || minutes > 60 || secs > 60) {
      *seconds = kBadTime;
      return true;
    }
    total = hours * 3600 + minutes * 60 + secs;
  }
  *seconds = static_cast<SecondsOfDay>(total >= 86400 ? total - 86400 : total);  // 23:60:60 wraps
  return true;
}

// The first `count` bytes (0 to 8) of a loaded word, the others zero.
inline std::uint64_t FirstBytes(std::uint64_t word, std::size_t count) {
  static constexpr std::array<std::uint64_t, 9> kMasks = [] {
    std::array<std::uint64_t, 9> masks{};
    for (std::size_t i = 1; i <= 8; ++i) {
      const std::uint64_t bytes = ~std::uint64_t{0} >> (64 - 8 * i);
      masks[i] = std::endian::native == std::endian::little ? bytes : ~(~std::uint64_t{0} >> (8 * i));
    }
    return masks;
  }();
  return word & kMasks[count];
}

// The high bit of each byte below 21h (a control character or a blank),
// exact up to the first such byte.
constexpr std::uint64_t BytesBelow21(std::uint64_t word) {
  return (word - kEachByte * 0x21) & ~word & kEachByte * 0x80;
}

// The position of the first byte marked in a mask of high bits; 8 for none.
// A stop bit past the last byte keeps the count from a jump for none.
inline std::size_t FirstMarked(std::uint64_t marks) {
  const int bit = std::endian::native == std::endian::little ? __builtin_ctzll(marks >> 7 | std::uint64_t{1} << 63)
                                                             : __builtin_clzll(marks | 1);
  return static_cast<std::size_t>(bit + 1) / 8;
}

constexpr char kCr = '\r';

// The mask of the line-end bytes (CR, or LF in a file with LF line ends)
// and Ctrl-Z bytes among the 64 at `p`.
template <bool kLf>
inline std::uint64_t LineEndsIn64(const char* p) {
  constexpr char kEnd = kLf ? '\n' : kCr;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kEnd);
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  auto part = [&](int n) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * n));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, ctrl_z));
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hits))) << (16 * n);
  };
  return part(0) | part(1) | part(2) | part(3);
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= static_cast<std::uint64_t>(p[i] == kEnd || p[i] == kCtrlZ) << i;
  return bits;
#endif
}

// Whether a CR LF pair is at `p`.
bool IsCrLf(const char* p) {
  static constexpr char kCrLf[2] = {kCr, '\n'};
  std::uint16_t pair, cr_lf;
  std::memcpy(&pair, p, sizeof pair);
  std::memcpy(&cr_lf, kCrLf, sizeof cr_lf);
  return pair == cr_lf;
}

// The size of the line end at `p`: CR LF; in a file with LF line ends a LF,
// or CR LF, where the CR belongs to the line end. 0 for none.
template <bool kLf>
std::size_t LineEndAt(const char* p) {
  if constexpr (kLf) {
    if (*p == '\n') return 1;
  }
  return IsCrLf(p) ? 2 : 0;
}

// A line as the reader would read it: its characters and all its bytes,
// line end included; `bytes` 0 when it is not whole before `end`.
struct WholeLine {
  std::size_t length = 0;
  std::size_t bytes = 0;
};

// The line at `p` when it ends before `end` and has at most 255 characters.
template <bool kLf>
inline WholeLine LineAt(const char* p, const char* end) {
  for (std::size_t at = 0; at <= kMaxTextLine && p + at < end; at += 64) {
    const std::uint64_t ends = LineEndsIn64<kLf>(p + at);
    if (ends == 0) continue;
    const std::size_t stop = at + static_cast<std::size_t>(__builtin_ctzll(ends));
    std::size_t length = stop, bytes = 0;
    if constexpr (kLf) {
      if (p + stop < end && p[stop] == '\n') {
        length -= stop > 0 && p[stop - 1] == kCr;
        bytes = stop + 1;
      }
    } else if (p + stop + 1 < end && IsCrLf(p + stop)) {
      bytes = stop + 2;
    }
    return length <= kMaxTextLine ? WholeLine{length, bytes} : WholeLine{};
  }
  return {};
}

// The host number of a connection line whose text before the time is
// `text`: "(", one to four digits, ")" read at once, anything else by the
// rules. At least 5 bytes after the `(` lie in the line.
void QuickHostNumber(std::string_view text, RunState* state) {
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos) return;
  const char* digits = text.data() + open + 1;
  // The bytes less '0'; each digit is 0 to 9, which adding 6 keeps below
  // 16. A carry out of a byte that is no digit only marks bytes after it.
  const std::uint32_t values = Load4(digits) ^ 0x30303030u;
  const std::uint32_t misfits = (values | (values + 0x06060606u)) & 0xF0F0F0F0u;
  std::size_t count = 0;
  std::uint32_t number = 0;
  if constexpr (std::endian::native == std::endian::little) {
    count = static_cast<std::size_t>(__builtin_ctzll(misfits | std::uint64_t{1} << 32)) / 8;  // 4 for none
    // The digits moved to the top bytes, then combined in pairs: each
    // byte times ten plus the next, below 100 so that no byte carries.
    const std::uint32_t aligned = static_cast<std::uint32_t>(std::uint64_t{values} << (8 * (4 - count)));
    const std::uint32_t pairs = aligned * 10 + (aligned >> 8);
    number = (pairs & 0xFF) * 100 + (pairs >> 16 & 0xFF);
  } else {
    while (count < 4 && IsDigit(digits[count])) number = number * 10 + static_cast<std::uint32_t>(digits[count++] - '0');
  }
  if (count > 0 && open + 1 + count < text.size() && digits[count] == ')') {
    state->current_host = static_cast<std::int16_t>(number);
    return;
  }
  TakeHostNumber(text, state);
}

// "$ ... dd-nnn-yy hh:mm:ss", with no blank inside the date.
bool QuickConnectionLine(std::string_view line, const dos::Date& today, RunState* state) {
  const std::size_t n = line.size();
  SecondsOfDay start = 0;
  if (n < 20 || line[n - 9] != ' ' || line[n - 19] != ' ' || !ReadClock(line.data() + n - 8, &start)) return false;
  const std::string_view date = line.substr(n - 18, kLogDatePicture.size());
  if (!IsDigit(date[0]) || !IsDigit(date[1]) || !IsDigit(date[7]) || !IsDigit(date[8])) return false;
  if (date[2] == ' ' || date[3] == ' ' || date[4] == ' ' || date[5] == ' ' || date[6] == ' ') return false;
  const int weekday = DayOfWeek(LogDateFromText(date, today));
  // All four tests, rather than guesses at each.
  state->prime = (state->rates.prime_starts <= start) & (start <= state->rates.prime_ends) & (weekday != 0) &
                 (weekday != 6);
  QuickHostNumber(line.substr(0, n - 9), state);
  return true;
}

// Each Take... reads the line at `p`, of its kind by its first character,
// and returns the bytes it took, line end included; 0, having changed
// nothing, when the line is not of its shape or not whole before `end`.

template <bool kLf>
std::size_t TakeConnection(const char* p, const char* end, const dos::Date& today, RunState* state) {
  const WholeLine line = LineAt<kLf>(p, end);
  return line.bytes > 0 && QuickConnectionLine(std::string_view(p, line.length), today, state) ? line.bytes : 0;
}

// "! hh:mm:ss": the first colon two characters into the clock.
template <bool kLf>
std::size_t TakeConnectTime(const char* p, const char* end, RunState* state) {
  const std::size_t bytes = 10 + LineEndAt<kLf>(p + 10);
  SecondsOfDay seconds = 0;
  if (bytes == 10 || end - p < static_cast<std::ptrdiff_t>(bytes) || p[1] == ':' || p[1] == (kLf ? '\n' : kCr) ||
      p[1] == kCtrlZ || !ReadClock(p + 2, &seconds)) {
    return 0;
  }
  const std::int16_t host = state->current_host;
  if (host == 0) return bytes;
  HostUsage& usage =
      state->host_usage.FindOrAdd(host, [&] { return NewHostUsage(host, state->rates, state->hosts); });
  // Both sums, one by nothing, rather than a guess at the class.
  const Seconds counted = std::max(seconds, 0);
  const Seconds prime_mask = -static_cast<Seconds>(state->prime);
  usage.prime_seconds += counted & prime_mask;
  usage.non_prime_seconds += counted & ~prime_mask;
  return bytes;
}

// A name of 1 to 15 characters above blank, one blank, "hh:mm:ss".
template <bool kLf>
std::size_t TakeForum(const char* p, const char* end, RunState* state) {
  // The name ends at the first byte below 21h among the 16 after the kind.
  // Names of 8 and fewer characters alternate, so the choice of word is no jump.
  const std::uint64_t first = Load8(p + 1), second = Load8(p + 9);
  const std::size_t in_first = FirstMarked(BytesBelow21(first));  // 8 when none
  const std::size_t in_second = FirstMarked(BytesBelow21(second));
  const std::size_t size = in_first + (in_second & (std::size_t{0} - (in_first >> 3)));  // + in_second after 8
  if (size - 1 >= 15) return 0;
  const std::size_t bytes = size + 10 + LineEndAt<kLf>(p + size + 10);
  SecondsOfDay seconds = 0;
  if (bytes == size + 10 || end - p < static_cast<std::ptrdiff_t>(bytes) || p[size + 1] != ' ' ||
      !ReadClock(p + size + 2, &seconds)) {
    return 0;
  }
  // The name's key, bytes past the name zero.
  ForumKey key;
  key.size = static_cast<std::uint32_t>(size);
  key.words[0] = FirstBytes(first, std::min<std::size_t>(size, 8));
  key.words[1] = FirstBytes(second, size > 8 ? size - 8 : 0);
  ForumUsage& forum =
      state->forum_usage.FindOrAdd(key, [&] { return ForumUsage{std::string_view(p + 1, size), 0}; });
  forum.seconds += std::max(seconds, 0);
  return bytes;
}

// "@ ... hh:mm:ss".
template <bool kLf>
std::size_t TakeNonAuto(const char* p, const char* end, RunState* state) {
  const WholeLine line = LineAt<kLf>(p, end);
  const std::size_t n = line.length;
  SecondsOfDay seconds = 0;
  if (line.bytes == 0 || n < 10 || p[n - 9] != ' ' || !ReadClock(p + n - 8, &seconds)) return 0;
  state->non_auto_seconds += std::max(seconds, 0);
  return line.bytes;
}

// Comments, empty lines and lines of no kind.
template <bool kLf>
std::size_t TakeIgnored(const char* p, const char* end) {
  return LineAt<kLf>(p, end).bytes;
}

template <bool kLf>
std::size_t ReadKnownLinesEndedBy(std::string_view text, const dos::Date& today, RunState* state) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    std::size_t taken = 0;
    switch (*p) {
      case '!': taken = TakeConnectTime<kLf>(p, end, state); break;
      case ' ':
      case '%': taken = TakeForum<kLf>(p, end, state); break;
      case '$': taken = TakeConnection<kLf>(p, end, today, state); break;
      case '@': taken = TakeNonAuto<kLf>(p, end, state); break;
      default: taken = TakeIgnored<kLf>(p, end); break;
    }
    if (taken == 0) break;
    p += taken;
  }
  return static_cast<std::size_t>(p - text.data());
}

}  // namespace

std::size_t ReadKnownLines(std::string_view text, bool lf_line_ends, const dos::Date& today, RunState* state) {
  return lf_line_ends ? ReadKnownLinesEndedBy<true>(text, today, state)
                      : ReadKnownLinesEndedBy<false>(text, today, state);
}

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
  if (line.find_first_of("\r\x1A") == std::string_view::npos) {
    std::string text(line);
    text += "\r\n";
    const std::size_t size = text.size();
    text.append(kReadAhead, '\0');
    if (ReadKnownLines(std::string_view(text.data(), size), false, today, state) == size) return;
  }
  ParseLogLineByRules(line, today, state);
}

ParseResult ParseLog(DosTextReader* log, const dos::Date& today, RunState* state) {
  state->prime = true;
  try {
    while (true) {
      dos::Status status = log->TakeLines([&](std::string_view text, bool lf_line_ends) {
        return ReadKnownLines(text, lf_line_ends, today, state);
      });
      if (!status.ok()) return ParseResult{ParseOutcome::kReadError, status};
      // A line of a shape the fast reader does not know, one reaching past
      // the buffer's end, the first line, or the end.
      std::string_view line;
      bool end = false;
      status = log->ReadLine(&line, &end);
      if (!status.ok()) return ParseResult{ParseOutcome::kReadError, status};
      if (end) return ParseResult{};
      ParseLogLineByRules(line, today, state);
    }
  } catch (const std::bad_alloc&) {
    return ParseResult{ParseOutcome::kOutOfMemory, {}};
  }
}
