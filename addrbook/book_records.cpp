/*
 * Turns each line of a book into a small sort record and settles where its written form lies: in
 * the book as it stood, rewritten over its old bytes, or in the string kept aside. Add tests the
 * line with IsPlain, normalises it if need be, then stores the head of the name's sort key and the
 * packed place; a long line or long key gets an element in extras_ as well. Since Add may
 * overwrite the line's slot, earlier views of it can change.
 */
#include "addrbook/book_records.h"

#include <new>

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

constexpr std::size_t kCapacities[kEntryFieldCount] = {kNameCapacity, kAddressCapacity, kCommentCapacity,
                                                       kCommentCapacity, kCommentCapacity};

}  // namespace

bool BookLines::IsPlain(std::string_view line, std::size_t* name_size) const {
#if defined(__SSE2__)
  constexpr std::size_t kLook = 64;
  // All 64 bytes are loaded whatever the line's size, so they must lie inside the book. A size
  // below 64 also keeps the shift that builds the mask defined.
  if (line.size() < kLook && line.data() + kLook <= book_end_) {
    // The separators of the line as bits, then its fields between them.
    const __m128i separator = _mm_set1_epi8(kFieldSeparator);
    std::uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + 16 * part));
      bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, separator))))
              << (16 * part);
    }
    // Drops separators past the line's end, which belong to whatever follows it in the book.
    bits &= (std::uint64_t{1} << line.size()) - 1;
    if (__builtin_popcountll(bits) != kEntryFieldCount - 1) return false;
    std::size_t start = 0;
    for (std::size_t k = 0; k < kEntryFieldCount; ++k) {
      // The lowest bit left is the next separator: "Smith;1,1;;;" has bits 5, 9, 10 and 11, so its
      // fields end at 5, 9, 10, 11 and the size, 12.
      const std::size_t end = k + 1 < kEntryFieldCount ? static_cast<std::size_t>(__builtin_ctzll(bits)) : line.size();
      bits &= bits - 1;
      if (end - start > kCapacities[k]) return false;
      if (end > start && (static_cast<unsigned char>(line[start]) <= ' ' ||
                          static_cast<unsigned char>(line[end - 1]) <= ' ')) {
        return false;
      }
      if (k == 0) *name_size = end;
      start = end + 1;
    }
    return true;
  }
#endif
  return IsPlainEntryLine(line, name_size);
}

bool BookLines::Add(std::string_view line, std::size_t slot, BookRecord* record) {
  std::string_view trimmed = Trim(line.substr(0, kMaxEntryLine));
  const bool long_line = line.size() > kMaxEntryLine;
  // A long line whose first 255 characters are blank still counts when text follows them; it sorts
  // under an empty name.
  if (trimmed.empty() && (!long_line || Trim(line).empty())) return false;

  // The written line: the line itself when it is long or already plain, else
  // its plain form where the line stood, or aside when it is longer.
  std::uint64_t place = 0;
  std::size_t size = 0;
  std::string_view name;
  char plain[kNormaliseRoom];
  std::size_t name_size = 0;
  if (!long_line && IsPlain(trimmed, &name_size)) {
    place = static_cast<std::uint64_t>(trimmed.data() - book_);
    size = trimmed.size();
    name = trimmed.substr(0, name_size);
  } else {
    // Built in a local buffer, because it may then overwrite the very bytes it was read from;
    // `name` points into that buffer too.
    const std::size_t plain_size = NormaliseEntryLine(trimmed, plain);
    name = std::string_view(plain, plain_size);
    name = name.substr(0, name.find(kFieldSeparator));
    if (long_line) {
      place = static_cast<std::uint64_t>(line.data() - book_);
      size = line.size();
    } else if (plain_size <= slot) {
      // "Smith ; 1,1" and its CR LF take 13 bytes, room for the 12 of "Smith;1,1;;;". "Smith;1,1"
      // with a CR alone has 10 and goes aside.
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
  // An offset that needs more than 48 bits would run into the size and the flags.
  if ((place & kOffsetMask) != (place & ~kAside)) throw std::bad_alloc();

  SortKeyBytes key = SortKey(name);
  record->key_head[0] = BigEndian(key.data());
  record->key_head[1] = BigEndian(key.data() + kHeadSize / 2);
  const bool long_key = std::memcmp(key.data() + kHeadSize, blank_tail_, kTailSize) != 0;
  if (long_line || long_key) {
    Extra extra;
    extra.place = place;
    extra.size = size;
    std::memcpy(extra.tail, key.data() + kHeadSize, kTailSize);
    record->place = kExtra | extras_.size();
    extras_.push_back(extra);
  } else {
    // The size is at most 255 here, so it fits the eight bits above the offset.
    record->place = place | (static_cast<std::uint64_t>(size) << kSizeShift);
  }
  return true;
}
