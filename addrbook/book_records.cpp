#include "addrbook/book_records.h"

#include <new>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/text.h"

namespace {

std::uint64_t BigEndian(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
  return value;
}

// One past the highest bit set in `bits`: where what follows it starts; 0
// when none is set.
std::size_t AfterHighest(std::uint64_t bits) {
  return bits == 0 ? 0 : 64 - static_cast<std::size_t>(__builtin_clzll(bits));
}

#if defined(__SSE2__)
// SortKey's head for a name that IsPlain looked at (trimmed, `marks` its
// bytes, the 16 bytes after each of its characters readable) and whose
// surname is at most 16 ASCII characters; false for any other name. The
// steps are SortKey's, on the bits of the marks.
bool ShortKeyHead(std::string_view name, const BookLines::LineMarks& marks, std::uint64_t head[2]) {
  auto below = [](std::size_t n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; };
  std::size_t end = name.size();
  if (end == 0) return false;
  const char last = name.back();
  if (last == ')' || last == ']' || last == '}') {
    // Off to the last opening bracket, then off the run of them it ends,
    // then the blanks and controls before it.
    const std::uint64_t openings = marks.openings & below(end);
    end = openings == 0 ? 0 : static_cast<std::size_t>(63 - __builtin_clzll(openings));
    end = AfterHighest(~marks.openings & below(end));
    end = AfterHighest(~marks.trimmed & below(end));
  }
  const std::size_t start = AfterHighest(marks.blanks & below(end));
  const std::size_t length = end - start;
  if (length > BookLines::kHeadSize) return false;
  const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name.data() + start));
  const __m128i in_word = _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                         _mm_set1_epi8(static_cast<char>(length)));
  if ((_mm_movemask_epi8(_mm_and_si128(word, in_word)) & 0xFFFF) != 0) return false;  // a byte from 80h on
  // Signed compares: bytes from 80h on are below 'a' here, and none is left.
  const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(word, _mm_set1_epi8('a' - 1)),
                                      _mm_cmplt_epi8(word, _mm_set1_epi8('z' + 1)));
  const __m128i upper = _mm_sub_epi8(word, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
  const __m128i key = _mm_or_si128(_mm_and_si128(in_word, upper), _mm_andnot_si128(in_word, _mm_set1_epi8(' ')));
  std::uint64_t halves[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), key);
  head[0] = __builtin_bswap64(halves[0]);
  head[1] = __builtin_bswap64(halves[1]);
  return true;
}

// Bit i for byte i of a compare's result.
std::uint64_t Bits16(__m128i is) { return static_cast<std::uint64_t>(_mm_movemask_epi8(is) & 0xFFFF); }
#else
bool ShortKeyHead(std::string_view, const BookLines::LineMarks&, std::uint64_t*) { return false; }
#endif

constexpr std::size_t kCapacities[kEntryFieldCount] = {kNameCapacity, kAddressCapacity, kCommentCapacity,
                                                       kCommentCapacity, kCommentCapacity};

}  // namespace

bool BookLines::PlainStart(std::string_view line, std::size_t* plain_size, std::size_t* name_size,
                           std::optional<LineMarks>* marks) const {
#if defined(__SSE2__)
  constexpr std::size_t kLook = 64;
  if (line.size() < kLook && line.data() + kLook <= book_end_) {
    // The separators of the line as bits, then its fields between them.
    std::uint64_t bits = 0;
    LineMarks found;
    for (int part = 0; part < 4; ++part) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + 16 * part));
      const int shift = 16 * part;
      bits |= Bits16(_mm_cmpeq_epi8(block, _mm_set1_epi8(kFieldSeparator))) << shift;
      found.blanks |= Bits16(_mm_cmpeq_epi8(block, _mm_set1_epi8(' '))) << shift;
      // 0 to 32: signed, so that 80h and on are not among them.
      found.trimmed |= Bits16(_mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(-1)),
                                            _mm_cmplt_epi8(block, _mm_set1_epi8(33)))) << shift;
      found.openings |= Bits16(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('(')),
                                                         _mm_cmpeq_epi8(block, _mm_set1_epi8('['))),
                                            _mm_cmpeq_epi8(block, _mm_set1_epi8('{')))) << shift;
    }
    *marks = found;
    bits &= (std::uint64_t{1} << line.size()) - 1;
    // Five fields; a fifth separator ends the last of them, and what follows
    // it is not part of the entry.
    std::size_t start = 0;
    std::size_t end = 0;
    for (std::size_t k = 0; k < kEntryFieldCount; ++k) {
      if (bits == 0) {
        if (k + 1 < kEntryFieldCount) return false;
        end = line.size();
      } else {
        end = static_cast<std::size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
      }
      if (end - start > kCapacities[k]) return false;
      if (end > start && (static_cast<unsigned char>(line[start]) <= ' ' ||
                          static_cast<unsigned char>(line[end - 1]) <= ' ')) {
        return false;
      }
      if (k == 0) *name_size = end;
      start = end + 1;
    }
    *plain_size = end;
    return true;
  }
#endif
  *plain_size = line.size();
  return IsPlainEntryLine(line, name_size);
}

bool BookLines::Add(std::string_view line, std::size_t slot, BookRecord* record) {
  std::string_view trimmed = Trim(line.substr(0, kMaxEntryLine));
  const bool long_line = line.size() > kMaxEntryLine;
  if (trimmed.empty() && (!long_line || Trim(line).empty())) return false;

  // The written line: the line itself when it is long or already plain (or
  // its start, when that is its plain form), else its plain form where the
  // line stood, or aside when it is longer.
  std::uint64_t place = 0;
  std::size_t size = 0;
  std::string_view name;
  char plain[kNormaliseRoom];
  std::size_t name_size = 0;
  std::optional<LineMarks> marks;  // what the name's bytes are, when known
  if (!long_line && PlainStart(trimmed, &size, &name_size, &marks)) {
    place = static_cast<std::uint64_t>(trimmed.data() - book_);
    name = trimmed.substr(0, name_size);
  } else {
    marks.reset();
    const std::size_t plain_size = NormaliseEntryLine(trimmed, plain);
    name = std::string_view(plain, plain_size);
    name = name.substr(0, name.find(kFieldSeparator));
    if (long_line) {
      place = static_cast<std::uint64_t>(line.data() - book_);
      size = line.size();
    } else if (plain_size <= slot) {
      char* where = book_ + (line.data() - book_);
      std::memcpy(where, plain, plain_size);
      place = static_cast<std::uint64_t>(where - book_);
      size = plain_size;
    } else {
      place = static_cast<std::uint64_t>(aside_.size()) | kAside;
      aside_.append(plain, plain_size);
      size = plain_size;
    }
  }
  if ((place & kOffsetMask) != (place & ~kAside)) throw std::bad_alloc();

  // A key past its head (an extra) is never a short one: it is worked out
  // whole.
  bool long_key = false;
  SortKeyBytes key;
  if (!marks.has_value() || !ShortKeyHead(name, *marks, record->key_head)) {
    key = SortKey(name);
    record->key_head[0] = BigEndian(key.data());
    record->key_head[1] = BigEndian(key.data() + kHeadSize / 2);
    long_key = std::memcmp(key.data() + kHeadSize, blank_tail_, kTailSize) != 0;
  }
  if (long_line || long_key) {
    Extra extra;
    extra.place = place;
    extra.size = size;
    std::memcpy(extra.tail, key.data() + kHeadSize, kTailSize);
    record->place = kExtra | extras_.size();
    extras_.push_back(extra);
  } else {
    record->place = place | (static_cast<std::uint64_t>(size) << kSizeShift);
  }
  return true;
}
