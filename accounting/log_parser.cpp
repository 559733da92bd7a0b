#include "accounting/log_parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "accounting/date_time.h"
#include "accounting/log_pieces.h"
#include "accounting/pricing.h"
#include "accounting/word_bytes.h"
#include "common/dos_line_scan.h"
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
// True when it did.
bool TakeHostNumber(std::string_view text, RunState* state) {
  std::size_t open = text.find('(');
  if (open == std::string_view::npos) return false;
  text.remove_prefix(open + 1);
  std::size_t close = text.find(')');
  if (close == std::string_view::npos) return false;
  auto number = HostNumberOf(Trim(text.substr(0, close)));
  if (number) state->current_host = *number;
  return number.has_value();
}

// The general rules, line kind by line kind.

bool ConnectionLine(std::string_view line, const dos::Date& today, RunState* state) {
  std::string_view text = Trim(line);
  std::string_view time_word = LastWord(text);
  SecondsOfDay start = ClockTimeFromText(Trim(time_word.substr(0, kWordLimit)));
  // Signed comparison: an unreadable start (-1) lies outside a window from midnight on.
  state->prime = state->rates.prime_starts <= start && start <= state->rates.prime_ends;

  text = Trim(text.substr(0, text.size() - time_word.size()));
  DayNumber date = LogDateFromText(Trim(LastWord(text).substr(0, kWordLimit)), today);
  int weekday = DayOfWeek(date);
  if (weekday == 0 || weekday == 6) state->prime = false;

  return TakeHostNumber(text, state);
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

SecondsOfDay ConnectTime(std::string_view line) {
  // The duration starts two characters before the first colon.
  std::size_t colon = line.find(':');
  if (colon != std::string_view::npos && colon > 2) line.remove_prefix(colon - 2);
  return Duration(Trim(line.substr(0, kDurationLength)));
}

// `host` and `prime` are those of the connection the line belongs to.
void ConnectTimeLine(std::string_view line, std::int16_t host, bool prime, RunState* state) {
  if (host == 0) return;
  SecondsOfDay seconds = ConnectTime(line);
  HostUsage& usage =
      state->host_usage.FindOrAdd(host, [&] { return NewHostUsage(host, state->rates, state->hosts); });
  (prime ? usage.prime_seconds : usage.non_prime_seconds) += seconds;
}

// The fast reader. It reads the text in the batches of whole lines that the
// line engine hands out: it sorts a batch's lines by kind, and then reads each
// kind in a loop of its own, so that no jump depends on the kind of the
// line before. Only connect-time lines depend on other lines (the
// connection line before them): the batch's connection lines are read
// first, and each connect-time line takes the host and class that its
// connection left. Each loop takes the shape the reader writes, with
// nothing to trim around its words, at once:
// "$ text (2) 14-Mar-92 18:59:30", "! 00:47:12", "%FORUM 00:12:34",
// "@ text 00:05:10"; a line of any other shape goes to the rules of its kind.

constexpr std::uint64_t kEachByte = 0x0101010101010101ull;

// Reads "hh:mm:ss" with both colons and every digit in place, as
// ClockTimeFromText does; false, for the rules to read it, when it is not
// of that shape. Checks the eight bytes at once.
[[gnu::always_inline]] inline bool ReadClock(const char* text, SecondsOfDay* seconds) {
  static constexpr char kPicture[8] = {'0', '0', ':', '0', '0', ':', '0', '0'};
  // A digit less '0' (by XOR) is 0 to 9, a colon less ':' is 0: below 128,
  // and still below 128 with 118 added (127 for a colon). A carry out of a
  // byte comes only from a byte of 128 or more, which fails anyway.
  static constexpr char kHeadroom[8] = {118, 118, 127, 118, 118, 127, 118, 118};
  const std::uint64_t values = Load8(text) ^ Load8(kPicture);
  if ((((values + Load8(kHeadroom)) | values) & kEachByte * 0x80) != 0) return false;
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

#if !(defined(__SSE2__) && defined(__x86_64__))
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
#endif

enum LineKind : std::uint8_t { kConnection, kConnectTime, kForum, kNonAuto, kIgnored, kLineKinds };

// A line's kind by its first character, as 12 times the kind: the place
// of its count in a batch's word of slots (below).
constexpr std::array<std::uint8_t, 256> kShiftOfFirst = [] {
  std::array<std::uint8_t, 256> shifts{};
  shifts.fill(12 * kIgnored);
  shifts['$'] = 12 * kConnection;
  shifts['!'] = 12 * kConnectTime;
  shifts[' '] = shifts['%'] = 12 * kForum;
  shifts['@'] = 12 * kNonAuto;
  return shifts;
}();

// A line of a batch, without its line end.
struct LineRef {
  std::uint32_t offset;       // from the start of the text
  std::uint16_t length;       // at most 255
  std::uint16_t connections;  // the batch's connection lines before it
};

constexpr std::size_t kBatchRoom = LineBatch::kLines + 64;

struct Batch {
  LineBatch whole;                                     // the lines as the line engine found them
  std::array<LineRef, kLineKinds * kBatchRoom> lines;  // kind k's from k * kBatchRoom, in text order
  std::array<std::uint32_t, kLineKinds> counts;
};

// The slots of a batch's lines in one word: kind k's next slot in the 12
// bits from 12 k, counted from k * kBatchRoom, so that a line's slot is a
// shift away and no count waits for memory. The connection lines' field is
// lowest, and counts from 0: the connection lines so far.
constexpr std::uint64_t kFirstSlots = [] {
  std::uint64_t slots = 0;
  for (unsigned kind = 0; kind < kLineKinds; ++kind) slots |= std::uint64_t{kind * kBatchRoom} << (12 * kind);
  return slots;
}();
static_assert(kLineKinds * kBatchRoom <= 0xFFF && 12 * kLineKinds <= 64);

// Takes the next batch of whole lines from `start` on (common/dos_line_scan.h)
// and sorts them by kind into `batch`; returns where they end.
std::size_t SortLines(std::string_view text, std::size_t start, bool lf_line_ends, Batch* batch) {
  NextWholeLines(text, start, lf_line_ends, &batch->whole);
  std::uint64_t slots = kFirstSlots;
  for (std::size_t i = 0; i < batch->whole.count; ++i) {
    const BatchLine& line = batch->whole.lines[i];
    // An empty line's first byte is its line end, of no kind.
    const unsigned shift = kShiftOfFirst[static_cast<unsigned char>(text[line.start])];
    const auto slot = static_cast<std::size_t>(slots >> shift & 0xFFF);
    batch->lines[slot] = LineRef{line.start, line.length, static_cast<std::uint16_t>(slots & 0xFFF)};
    slots += std::uint64_t{1} << shift;
  }
  for (unsigned kind = 0; kind < kLineKinds; ++kind) {
    batch->counts[kind] = static_cast<std::uint32_t>((slots >> (12 * kind) & 0xFFF) - kind * kBatchRoom);
  }
  return batch->whole.end;
}

// The position of the first `(` in `text`, found among the first 32 bytes
// at once; reads 32 bytes from its start.
inline std::size_t FindOpening(std::string_view text) {
#if defined(__SSE2__)
  const __m128i opening = _mm_set1_epi8('(');
  auto bits = [&](std::size_t at) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, opening)));
  };
  std::uint32_t found = bits(0) | bits(16) << 16;
  if (text.size() < 32) found &= (std::uint32_t{1} << text.size()) - 1;
  if (found != 0) return static_cast<std::size_t>(__builtin_ctz(found));
  return text.size() <= 32 ? std::string_view::npos : text.find('(', 32);
#else
  return text.find('(');
#endif
}

// The host number of a connection line whose text before the time is
// `text`: "(", one to four digits, ")" read at once, anything else by the
// rules. At least 5 bytes after the `(` lie in the line.
void QuickHostNumber(std::string_view text, RunState* state) {
  const std::size_t open = FindOpening(text);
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

// The weekdays of the dates the fast reader has read, kept from one text to
// the next: a month's log names few dates, each many times.
class WeekdayMemo {
 public:
  // DayOfWeek of the date the 9 characters at `date` name, for one `today`;
  // the first two and the last two are digits.
  int Weekday(const char* date, const dos::Date& today) {
    // The nine characters in one word: the first digit's value takes the
    // place of the second digit's high half, which is 3 in every digit.
    const std::uint64_t key = Load8(date + 1) ^ std::uint64_t{static_cast<unsigned char>(date[0]) & 0x0Fu} << 4 ^ 0x30;
    const std::size_t slot = (key * 0x9E3779B97F4A7C15ull) >> (64 - kBits);
    if (keys_[slot] != key) {  // an empty slot's 0 is no date's key
      keys_[slot] = key;
      weekdays_[slot] = static_cast<std::int8_t>(DayOfWeek(LogDateFromText(std::string_view(date, 9), today)));
    }
    return weekdays_[slot];
  }

 private:
  static constexpr int kBits = 10;
  std::array<std::uint64_t, std::size_t{1} << kBits> keys_{};
  std::array<std::int8_t, std::size_t{1} << kBits> weekdays_{};
};

// "$ ... dd-nnn-yy hh:mm:ss", with no blank inside the date. `weekdays` may
// be null.
bool QuickConnectionLine(std::string_view line, const dos::Date& today, WeekdayMemo* weekdays, RunState* state) {
  const std::size_t n = line.size();
  SecondsOfDay start = 0;
  if (n < 20 || line[n - 9] != ' ' || line[n - 19] != ' ' || !ReadClock(line.data() + n - 8, &start)) return false;
  const std::string_view date = line.substr(n - 18, kLogDatePicture.size());
  if (!IsDigit(date[0]) || !IsDigit(date[1]) || !IsDigit(date[7]) || !IsDigit(date[8])) return false;
  if (date[2] == ' ' || date[3] == ' ' || date[4] == ' ' || date[5] == ' ' || date[6] == ' ') return false;
  const int weekday =
      weekdays != nullptr ? weekdays->Weekday(date.data(), today) : DayOfWeek(LogDateFromText(date, today));
  // All four tests, rather than guesses at each.
  state->prime = (state->rates.prime_starts <= start) & (start <= state->rates.prime_ends) & (weekday != 0) &
                 (weekday != 6);
  QuickHostNumber(line.substr(0, n - 9), state);
  return true;
}

// The host and class a connection line leaves.
struct Connection {
  std::int16_t host;
  bool prime;
};

// Each Read... reads a batch's lines of its kind, in text order. A line
// lies in `text`, which may be read 64 bytes past any line's end.

// Fills `after`: after[i] is the connection the first i lines leave.
void ReadConnections(const char* text, const Batch& batch, const dos::Date& today, WeekdayMemo* weekdays,
                     RunState* state, Connection* after) {
  after[0] = Connection{state->current_host, state->prime};
  for (std::size_t i = 0; i < batch.counts[kConnection]; ++i) {
    const LineRef& ref = batch.lines[kConnection * kBatchRoom + i];
    const std::string_view line(text + ref.offset, ref.length);
    if (!QuickConnectionLine(line, today, weekdays, state)) ConnectionLine(line, today, state);
    after[i + 1] = Connection{state->current_host, state->prime};
  }
}

// "! hh:mm:ss": the first colon two characters into the clock.
void ReadConnectTimes(const char* text, const Batch& batch, const Connection* after, RunState* state) {
  for (std::size_t i = 0; i < batch.counts[kConnectTime]; ++i) {
    const LineRef& ref = batch.lines[kConnectTime * kBatchRoom + i];
    const char* p = text + ref.offset;
    const Connection connection = after[ref.connections];
    SecondsOfDay seconds = 0;
    if (ref.length != 10 || p[1] == ':' || !ReadClock(p + 2, &seconds)) {
      ConnectTimeLine(std::string_view(p, ref.length), connection.host, connection.prime, state);
      continue;
    }
    const std::int16_t host = connection.host;
    if (host == 0) continue;
    HostUsage& usage =
        state->host_usage.FindOrAdd(host, [&] { return NewHostUsage(host, state->rates, state->hosts); });
    // Both sums, one by nothing, rather than a guess at the class.
    const Seconds counted = std::max(seconds, 0);
    const Seconds prime_mask = -static_cast<Seconds>(connection.prime);
    usage.prime_seconds += counted & prime_mask;
    usage.non_prime_seconds += counted & ~prime_mask;
  }
}

// The key of the forum name of `size` (1 to 15) bytes at `name`, when none
// of them is below 21h (a control character or a blank); reads 16 bytes.
inline bool QuickForumKey(const char* name, std::size_t size, ForumKey* key) {
  key->size = static_cast<std::uint32_t>(size);
#if defined(__SSE2__) && defined(__x86_64__)
  // From 16 - size on: `size` bytes of ones, then zeros.
  static constexpr char kSlide[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name));
  // The bytes of 21h or more are those that their maximum with 21h leaves.
  const auto above = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(0x21)), bytes)));
  if ((~above & ((1u << size) - 1)) != 0) return false;
  const __m128i kept =
      _mm_and_si128(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSlide + 16 - size)));
  key->words[0] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(kept));
  key->words[1] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(kept, kept)));
  return true;
#else
  const std::uint64_t first = Load8(name), second = Load8(name + 8);
  const std::size_t in_first = std::min<std::size_t>(size, 8), in_second = size > 8 ? size - 8 : 0;
  key->words[0] = FirstBytes(first, in_first);
  key->words[1] = FirstBytes(second, in_second);
  return (FirstBytes(BytesBelow21(first), in_first) | FirstBytes(BytesBelow21(second), in_second)) == 0;
#endif
}

// A name of 1 to 15 characters above blank, one blank, "hh:mm:ss".
void ReadForums(const char* text, const Batch& batch, RunState* state) {
  for (std::size_t i = 0; i < batch.counts[kForum]; ++i) {
    const LineRef& ref = batch.lines[kForum * kBatchRoom + i];
    const char* p = text + ref.offset;
    // The name is all but the kind and the " hh:mm:ss".
    const std::size_t size = ref.length - std::size_t{10};  // wraps for a short line
    ForumKey key;
    SecondsOfDay seconds = 0;
    if (size - 1 >= 15 || !QuickForumKey(p + 1, size, &key) || p[size + 1] != ' ' ||
        !ReadClock(p + size + 2, &seconds)) {
      ForumLine(std::string_view(p, ref.length), state);
      continue;
    }
    ForumUsage& forum =
        state->forum_usage.FindOrAdd(key, [&] { return ForumUsage{std::string_view(p + 1, size), 0}; });
    forum.seconds += std::max(seconds, 0);
  }
}

// "@ ... hh:mm:ss".
void ReadNonAutoTimes(const char* text, const Batch& batch, RunState* state) {
  for (std::size_t i = 0; i < batch.counts[kNonAuto]; ++i) {
    const LineRef& ref = batch.lines[kNonAuto * kBatchRoom + i];
    const char* p = text + ref.offset;
    const std::size_t n = ref.length;
    SecondsOfDay seconds = 0;
    if (n < 10 || p[n - 9] != ' ' || !ReadClock(p + n - 8, &seconds)) {
      NonAutoLine(std::string_view(p, n), state);
      continue;
    }
    state->non_auto_seconds += std::max(seconds, 0);
  }
}

std::size_t ReadKnownLinesWith(std::string_view text, bool lf_line_ends, const dos::Date& today,
                               WeekdayMemo* weekdays, RunState* state) {
  // A line's offset is kept in 32 bits; a reader's buffer is far smaller.
  text = text.substr(0, std::numeric_limits<std::uint32_t>::max() - (std::size_t{1} << 16));
  Batch batch;
  std::array<Connection, kBatchRoom + 1> after;
  std::size_t start = 0;
  while (true) {
    start = SortLines(text, start, lf_line_ends, &batch);
    ReadConnections(text.data(), batch, today, weekdays, state, after.data());
    ReadConnectTimes(text.data(), batch, after.data(), state);
    ReadForums(text.data(), batch, state);
    ReadNonAutoTimes(text.data(), batch, state);
    if (!batch.whole.full) return start;
  }
}

}  // namespace

std::size_t ReadKnownLines(std::string_view text, bool lf_line_ends, const dos::Date& today, RunState* state) {
  return ReadKnownLinesWith(text, lf_line_ends, today, nullptr, state);
}

bool ConnectionLineByRules(std::string_view line, const dos::Date& today, RunState* state) {
  return ConnectionLine(line, today, state);
}

Seconds ConnectTimeByRules(std::string_view line) { return ConnectTime(line); }

void ParseLogLineByRules(std::string_view line, const dos::Date& today, RunState* state) {
  if (line.empty()) return;
  switch (line[0]) {
    case '$': ConnectionLine(line, today, state); break;
    case ' ':
    case '%': ForumLine(line, state); break;
    case '@': NonAutoLine(line, state); break;
    case '!': ConnectTimeLine(line, state->current_host, state->prime, state); break;
    default: break;  // comments (`;`) and anything unknown
  }
}

ParseResult ParseLines(DosTextReader* log, const dos::Date& today, RunState* state, const std::atomic<bool>* stop) {
  WeekdayMemo weekdays;
  try {
    while (stop == nullptr || !stop->load(std::memory_order_relaxed)) {
      dos::Status status = log->TakeLines([&](std::string_view text, bool lf_line_ends) {
        return ReadKnownLinesWith(text, lf_line_ends, today, &weekdays, state);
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
    return ParseResult{};
  } catch (const std::bad_alloc&) {
    return ParseResult{ParseOutcome::kOutOfMemory, {}};
  }
}

ParseResult ParseLog(DosTextReader* log, const dos::Date& today, RunState* state) {
  state->prime = true;
  // A large log from its start is read in pieces at once; the reader's
  // first block decides its line ends.
  std::uint64_t size = 0;
  if (log->Offset() == 0 && log->file().is_open() && log->file().Size(&size).ok()) {
    const PiecePlan plan = PlanFor(size);
    if (plan.threads > 1) {
      bool end = false;
      dos::Status status = log->AtEnd(&end);
      if (!status.ok()) return ParseResult{ParseOutcome::kReadError, status};
      if (end) return ParseResult{};
      return ParseLogInPieces(log->file(), size, log->unix_line_ends(), EvenCuts(size, plan.pieces), today, state,
                              PieceReading{plan.threads, std::nullopt});
    }
  }
  return ParseLines(log, today, state);
}
