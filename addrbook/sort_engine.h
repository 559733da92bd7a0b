#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "addrbook/pivot_random.h"
#include "addrbook/record_table.h"

// Sorts fixed-size records in memory through three procedures of the caller:
// `load` hands every record to PutRecord and returns false when it met an
// error of its own (the sort then stops), `less(a, b)` says whether a must
// come before b, and `store` takes them back in sorted order from GetRecord.
//
// The records sit in one table and are sorted by a non-recursive quicksort
// whose pivots come from PivotRandom. Nothing else decides the order, so the
// same records in the same order always come back in the same order, also
// those with equal keys (which the sort does not otherwise keep in order).
// A record type should be small and plain (a key prefix and a handle to the
// caller's data), as only the table is moved about. The table grows as the
// records come, so the caller need not count them first.

enum class SortStatus {
  kOk = 0,
  kOutOfMemory = 1,     // no memory for the table or for a record
  kTooManyRecords = 2,  // more records than the count given
};

template <typename Record>
class SortEngine {
 public:
  using Index = std::uint32_t;
  static constexpr Index kMaxIndex = std::numeric_limits<Index>::max();

  // Sorts up to `count` records (0 means as many as an index can number).
  // Returns the first failure; `store` is called only when loading
  // succeeded. All memory of the sort is released before the return.
  // The pivot sequence goes on from one call to the next.
  template <typename Load, typename Less, typename Store>
  SortStatus SortRecords(Index count, Load&& load, Less&& less, Store&& store) {
    status_ = SortStatus::kOk;
    capacity_ = count == 0 ? kMaxIndex : count;
    next_index_ = 0;
    bool loaded = load();
    if (loaded && status_ == SortStatus::kOk && !table_.empty()) Quicksort(less);
    if (loaded && status_ == SortStatus::kOk) store();
    table_.Release();
    return status_;
  }

  // Stores a copy of the record. False, with the status set, when the table
  // is full or there is no memory for it.
  bool PutRecord(const Record& record) {
    if (table_.size() == capacity_) {
      status_ = SortStatus::kTooManyRecords;
      return false;
    }
    if (!table_.PushBack(record)) {
      status_ = SortStatus::kOutOfMemory;
      return false;
    }
    return true;
  }

  // Copies the next record in sorted order; false when all were handed out.
  bool GetRecord(Record* record) {
    if (next_index_ >= table_.size()) return false;
    *record = table_[next_index_++];
    return true;
  }

 private:
  // Pushing the larger part and going on with the smaller one keeps at most
  // log2(count) pairs waiting: 31 for the largest count.
  static constexpr int kStackPairs = 32;

  template <typename Less>
  void Quicksort(Less& less) {
    struct Range {
      Index left, right;
    };
    Range stack[kStackPairs];
    int depth = 0;
    stack[depth++] = {0, static_cast<Index>(table_.size() - 1)};
    Record* records = table_.data();
    while (depth > 0) {
      auto [left, right] = stack[--depth];
      while (left < right) {
        // Never the rightmost record itself.
        const Record pivot = records[left + random_.Random(right - left)];
        Index i = left;
        Index j = right;
        SwapInBlocks(records, pivot, less, &i, &j);
        // The rest one comparison at a time, as the blocks leave it.
        while (i <= j) {
          while (less(records[i], pivot)) ++i;
          while (less(pivot, records[j])) --j;
          if (i <= j) {
            if (i != j) std::swap(records[i], records[j]);
            if (i != kMaxIndex) ++i;
            if (j != 0) --j;
          }
        }
        // Unsigned differences: a part that ran out (j below left, i past
        // right) counts as the larger one.
        if (Index(j - left) < Index(right - i)) {
          if (i < right) stack[depth++] = {i, right};
          right = j;
        } else {
          if (left < j) stack[depth++] = {left, j};
          left = i;
        }
      }
    }
  }

  // The partition's swaps while the two scans are far apart. Scanning from
  // the left stops at each record not less than the pivot, from the right at
  // each one the pivot is not less than, and the n-th stop of one is swapped
  // with the n-th of the other. So the stops of a block of records on each
  // side are found first, with no branch on a comparison, and then swapped
  // pairwise: the same swaps in the same order, leaving i and j where the
  // scans would be after the last of them. Only records never swapped are
  // ever looked at, so this holds while the two blocks do not meet.
  template <typename Less>
  static void SwapInBlocks(Record* records, const Record& pivot, Less& less, Index* left, Index* right) {
    constexpr std::int64_t kBlock = 128;
    std::uint8_t left_stops[kBlock];
    std::uint8_t right_stops[kBlock];
    int left_count = 0, left_next = 0;
    int right_count = 0, right_next = 0;
    // The records not yet looked at: from `unseen_left` to `unseen_right`.
    std::int64_t unseen_left = *left;
    std::int64_t unseen_right = *right;
    std::int64_t left_base = 0, right_base = 0;
    while (true) {
      if (left_next == left_count && unseen_right - unseen_left + 1 >= kBlock) {
        left_base = unseen_left;
        left_count = left_next = 0;
        for (int k = 0; k < kBlock; ++k) {
          left_stops[left_count] = static_cast<std::uint8_t>(k);
          left_count += !less(records[left_base + k], pivot);
        }
        unseen_left += kBlock;
      }
      if (right_next == right_count && unseen_right - unseen_left + 1 >= kBlock) {
        right_base = unseen_right;
        right_count = right_next = 0;
        for (int k = 0; k < kBlock; ++k) {
          right_stops[right_count] = static_cast<std::uint8_t>(k);
          right_count += !less(pivot, records[right_base - k]);
        }
        unseen_right -= kBlock;
      }
      const int pairs = std::min(left_count - left_next, right_count - right_next);
      if (pairs == 0) {
        // A block with no stop: on to the next, while records are unseen.
        if (unseen_right - unseen_left + 1 < kBlock) return;
        continue;
      }
      for (int k = 0; k < pairs; ++k) {
        std::swap(records[left_base + left_stops[left_next + k]], records[right_base - right_stops[right_next + k]]);
      }
      left_next += pairs;
      right_next += pairs;
      *left = static_cast<Index>(left_base + left_stops[left_next - 1] + 1);
      *right = static_cast<Index>(right_base - right_stops[right_next - 1] - 1);
    }
  }

  RecordTable<Record> table_;
  PivotRandom random_;
  SortStatus status_ = SortStatus::kOk;
  Index capacity_ = 0;
  Index next_index_ = 0;
};
