#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addrbook/address_entry.h"
#include "addrbook/sort_key.h"

// bookord's book in memory: each entry's line as it will be written back,
// and for the sort a small record with the head of the entry's key, so that
// comparing two entries rarely has to look anywhere else.
//
// The lines stay where they lie in the book as read. A line already in the
// plain form of FormatEntry is taken as it stands (one whose first five
// fields are, with more after them, as its start); another is rewritten in
// the place its line took, or kept aside when the plain form is longer. A
// line of more than 255 characters is sorted by the entry its first 255
// characters give and written back as it was.

// The sort record of one entry. Ordering records with BookLines::Less is
// ordering their entries by SortKey.
struct BookRecord {
  std::uint64_t key_head[2];  // key bytes 0-7 and 8-15, big-endian: they compare as the bytes do
  std::uint64_t place;        // where the line is (see BookLines)
};

class BookLines {
 public:
  static constexpr std::size_t kHeadSize = 16;
  static constexpr std::size_t kTailSize = kSortKeySize - kHeadSize;

  // Some bytes of a short line, bit i standing for line[i].
  struct LineMarks {
    std::uint64_t blanks = 0;
    std::uint64_t trimmed = 0;   // what Trim takes off: 0 to 32
    std::uint64_t openings = 0;  // ( [ {
  };

  // Lines are taken from the `size` bytes of the book at `book`, which
  // outlives this.
  BookLines(char* book, std::size_t size) : book_(book), book_end_(book + size) {
    std::memset(blank_tail_, ' ', kTailSize);
  }

  // Takes a line of the book, without its line end; the `slot` bytes from
  // line.data() on (the line and its line end) may be reused. False when the
  // line is not an entry (blank). Throws std::bad_alloc when memory runs out.
  bool Add(std::string_view line, std::size_t slot, BookRecord* record);

  // The line of the entry, as it is written back, without its CR LF.
  std::string_view Line(const BookRecord& record) const {
    if ((record.place & kExtra) != 0) {
      const Extra& extra = extras_[record.place & ~kExtra];
      return std::string_view(Base(extra.place) + Offset(extra.place), extra.size);
    }
    return std::string_view(Base(record.place) + Offset(record.place), (record.place >> kSizeShift) & 0xFF);
  }
  // Asks the processor to start fetching the line (most lines span two
  // cache lines at most).
  void Prefetch(const BookRecord& record) const {
    if ((record.place & kExtra) != 0) {
      PrefetchAt(&extras_[record.place & ~kExtra]);
      return;
    }
    const char* line = Base(record.place) + Offset(record.place);
    PrefetchAt(line);
    PrefetchAt(line + 63);
  }

  // SortKey(a's name) < SortKey(b's name).
  bool Less(const BookRecord& a, const BookRecord& b) const {
    // The heads as one number each: compared without a branch, which the
    // sort could not foresee.
    const unsigned __int128 head_a = (static_cast<unsigned __int128>(a.key_head[0]) << 64) | a.key_head[1];
    const unsigned __int128 head_b = (static_cast<unsigned __int128>(b.key_head[0]) << 64) | b.key_head[1];
    // Equal heads decide nothing unless a key goes on past its head.
    if (__builtin_expect((head_a == head_b) & (((a.place | b.place) & kExtra) != 0), 0)) {
      return std::memcmp(Tail(a), Tail(b), kTailSize) < 0;
    }
    return head_a < head_b;
  }

 private:
  // BookRecord::place: a line of at most 255 characters whose key ends in
  // its head is its offset (bits 0-47), its size (bits 48-55) and whether it
  // was kept aside (kAside); any other line is kExtra and an index into
  // extras_.
  static constexpr std::uint64_t kExtra = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kAside = std::uint64_t{1} << 62;
  static constexpr int kSizeShift = 48;
  static constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kSizeShift) - 1;

  struct Extra {
    std::uint64_t place;  // offset and kAside, as in a record
    std::uint64_t size;
    unsigned char tail[kTailSize];  // key bytes 16-39
  };

  // GCC drops a __builtin_prefetch here as dead code; an asm is kept.
  static void PrefetchAt(const void* at) {
#if defined(__x86_64__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at)));
#else
    __builtin_prefetch(at);
#endif
  }

  const char* Base(std::uint64_t place) const { return (place & kAside) != 0 ? aside_.data() : book_; }
  static std::uint64_t Offset(std::uint64_t place) { return place & kOffsetMask; }
  const unsigned char* Tail(const BookRecord& record) const {
    if ((record.place & kExtra) == 0) return blank_tail_;
    return extras_[record.place & ~kExtra].tail;
  }

  // Whether the plain form of a line is the line or its first `*plain_size`
  // bytes (a line of more than five fields whose first five are plain), and
  // the size of its name. The common case, a short line that lies well
  // inside the book, takes one look, which also gives the line's marks (left
  // empty otherwise).
  bool PlainStart(std::string_view line, std::size_t* plain_size, std::size_t* name_size,
                  std::optional<LineMarks>* marks) const;

  char* const book_;
  const char* const book_end_;
  std::string aside_;  // lines whose plain form did not fit where they stood
  std::vector<Extra> extras_;
  unsigned char blank_tail_[kTailSize];
};
