#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "addrbook/address_entry.h"
#include "addrbook/huge_pages.h"
#include "addrbook/sort_key.h"

// bookord's book in memory: each entry's line as it will be written back,
// and for the sort a small record with the head of the entry's key, so that
// comparing two entries rarely has to look anywhere else.

// The sort record of one entry. Ordering records with BookLines::Less is
// ordering their entries by SortKey.
struct BookRecord {
  std::uint64_t key_head[2];  // key bytes 0-7 and 8-15, big-endian: they compare as the bytes do
  std::uint64_t place;        // where BookLines keeps the entry, and kLongKey
};

class BookLines {
 public:
  static constexpr std::size_t kHeadSize = 16;
  static constexpr std::size_t kTailSize = kSortKeySize - kHeadSize;
  // In BookRecord::place: the key goes on past its head (bytes 16-39 not all blank).
  static constexpr std::uint64_t kLongKey = std::uint64_t{1} << 63;

  BookLines() { std::memset(blank_tail_, ' ', kTailSize); }

  // Makes room for a book of this many entries and bytes.
  void Reserve(std::size_t entries, std::size_t book_bytes) {
    // A kept line is at most 4 separators longer than the line read, plus its
    // length byte and a line end that the last line may lack; long keys take
    // more but are few.
    text_.reserve(book_bytes + 7 * entries);
    AdviseHugePages(text_.data(), text_.capacity());
  }

  // Keeps the entry of a book line (trimmed, not empty) as FormatEntry writes
  // it, and returns its sort record. Throws std::bad_alloc when memory runs
  // out.
  BookRecord Add(std::string_view line);

  // The line of the entry, as it is written back, without and with its CR LF.
  std::string_view Line(const BookRecord& record) const {
    const char* kept = text_.data() + (record.place & ~kLongKey);
    return std::string_view(kept + 1, static_cast<unsigned char>(kept[0]));
  }
  std::string_view LineWithEnd(const BookRecord& record) const {
    std::string_view line = Line(record);
    return std::string_view(line.data(), line.size() + 2);
  }
  // Asks the processor to start fetching the line.
  void Prefetch(const BookRecord& record) const { __builtin_prefetch(text_.data() + (record.place & ~kLongKey)); }

  // SortKey(a's name) < SortKey(b's name).
  bool Less(const BookRecord& a, const BookRecord& b) const {
    if (a.key_head[0] != b.key_head[0]) return a.key_head[0] < b.key_head[0];
    if (a.key_head[1] != b.key_head[1]) return a.key_head[1] < b.key_head[1];
    if (((a.place | b.place) & kLongKey) == 0) return false;  // both keys end in the head
    return std::memcmp(Tail(a), Tail(b), kTailSize) < 0;
  }

 private:
  // Key bytes 16-39: kept after the line when not blank.
  const char* Tail(const BookRecord& record) const {
    if ((record.place & kLongKey) == 0) return blank_tail_;
    std::string_view line = LineWithEnd(record);
    return line.data() + line.size();
  }

  // Per entry: the length byte, the line, CR LF, and the key tail of a long
  // key.
  std::string text_;
  char blank_tail_[kTailSize];
};
