#pragma once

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
        do {
          while (less(records[i], pivot)) ++i;
          while (less(pivot, records[j])) --j;
          if (i <= j) {
            if (i != j) std::swap(records[i], records[j]);
            if (i != kMaxIndex) ++i;
            if (j != 0) --j;
          }
        } while (i <= j);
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

  RecordTable<Record> table_;
  PivotRandom random_;
  SortStatus status_ = SortStatus::kOk;
  Index capacity_ = 0;
  Index next_index_ = 0;
};
