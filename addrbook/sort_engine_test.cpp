/*
 * Checks the engine's order down to the places of equal keys, which depend on the pivot draws and
 * on each swap made. Most records carry their load position as an id, so a sort is judged by the
 * list of ids it gives. Such lists are held against short written-out ones, against a plain
 * quicksort run on the same records, and against stored digests. Each sort has a new engine, as
 * the pivot sequence of a used one goes on and could place equal keys differently. Further tests
 * cover large counts, refused records and a failing load.
 */
#include "addrbook/sort_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(PivotRandomTest, FollowsTheFixedSequenceFromSeedZero) {
  PivotRandom random;
  std::vector<std::uint32_t> drawn;
  // With a range of 65536 a draw is the whole upper half of the seed: the seeds 1 and 134775814
  // give 0 and 2056.
  for (int i = 0; i < 5; ++i) drawn.push_back(random.Random(65536));
  EXPECT_EQ(drawn, (std::vector<std::uint32_t>{0, 2056, 56429, 13276, 17886}));
  // Checks the lower half too, which no draw shows: the seed is 17886 * 65536 + 11021.
  EXPECT_EQ(random.seed(), 1172187917u);

  PivotRandom small;
  drawn.clear();
  // The same draws reduced modulo 10: 2056 gives 6 and 56429 gives 9.
  for (int i = 0; i < 8; ++i) drawn.push_back(small.Random(10));
  EXPECT_EQ(drawn, (std::vector<std::uint32_t>{0, 6, 9, 6, 6, 7, 5, 3}));
  EXPECT_EQ(small.Random(0), 0u);  // advances the seed all the same
  EXPECT_NE(small.seed(), 0u);
}

// The sort compares `key` alone; `id` tells equal keys apart afterwards.
struct Item {
  char key;
  int id;  // where it was loaded
};

// Sorts `keys` by key alone and returns the ids in the order stored.
std::vector<int> SortedIds(const std::string& keys, SortStatus* status = nullptr) {
  SortEngine<Item> engine;
  std::vector<int> ids;
  SortStatus result = engine.SortRecords(
      static_cast<std::uint32_t>(keys.size()),
      [&] {
        for (std::size_t i = 0; i < keys.size(); ++i) engine.PutRecord({keys[i], static_cast<int>(i)});
        return true;
      },
      [](const Item& a, const Item& b) { return a.key < b.key; },
      [&] {
        Item item;
        while (engine.GetRecord(&item)) ids.push_back(item.id);
      });
  if (status != nullptr) *status = result;
  return ids;
}

TEST(SortEngineTest, EqualKeysComeOutInTheOrderOfThePivotSequence) {
  // Both scans stop at a key equal to the pivot, so records 0 and 1 are swapped although neither
  // is less. In "SSS" records 0 and 2 change places and the scans meet at 1.
  EXPECT_EQ(SortedIds("SS"), (std::vector<int>{1, 0}));
  EXPECT_EQ(SortedIds("SSS"), (std::vector<int>{2, 1, 0}));
  // Worked out with a separate transcription of the partition steps.
  EXPECT_EQ(SortedIds("CABBACDABCCBADBACABD"),
            (std::vector<int>{7, 17, 12, 15, 4, 1, 3, 14, 11, 18, 2, 8, 16, 5, 0, 9, 10, 19, 13, 6}));
}

// The quicksort as first written, one comparison at a time: the order the
// engine must keep, equal keys included.
template <typename Record, typename Less>
void ReferenceQuicksort(std::vector<Record>& records, Less less) {
  // Without this, size() - 1 would wrap to the largest index.
  if (records.empty()) return;
  using Index = std::uint32_t;
  // Starts from seed 0, so the order matches that of an engine in its first sort only.
  PivotRandom random;
  std::vector<std::pair<Index, Index>> stack{{0, static_cast<Index>(records.size() - 1)}};
  while (!stack.empty()) {
    auto [left, right] = stack.back();
    stack.pop_back();
    while (left < right) {
      // A copy, since the swaps below may move the record it was taken from.
      const Record pivot = records[left + random.Random(right - left)];
      Index i = left;
      Index j = right;
      do {
        while (less(records[i], pivot)) ++i;
        while (less(pivot, records[j])) --j;
        if (i <= j) {
          if (i != j) std::swap(records[i], records[j]);
          if (i != UINT32_MAX) ++i;
          // An unsigned j would wrap from 0 to the largest index, and i <= j would send the scans
          // beyond the records.
          if (j != 0) --j;
        }
      } while (i <= j);
      // The part taken first gets the next pivot draws, so this choice must be the engine's. With
      // the range 3 to 5 and its one smallest record, at 3, as pivot, i ends at 4 and j at 2: j -
      // left wraps to 4294967295, nothing is pushed and left becomes 4.
      if (Index(j - left) < Index(right - i)) {
        if (i < right) stack.push_back({i, right});
        right = j;
      } else {
        if (left < j) stack.push_back({left, j});
        left = i;
      }
    }
  }
}

struct Keyed {
  std::uint32_t key;
  std::uint32_t id;
};

std::vector<std::uint32_t> EngineOrder(const std::vector<Keyed>& records) {
  SortEngine<Keyed> engine;
  std::vector<std::uint32_t> ids;
  // With a count of 0 the table takes whatever the load puts in, up to the largest index.
  engine.SortRecords(
      0,
      [&] {
        for (const Keyed& record : records) engine.PutRecord(record);
        return true;
      },
      [](const Keyed& a, const Keyed& b) { return a.key < b.key; },
      [&] {
        Keyed record;
        while (engine.GetRecord(&record)) ids.push_back(record.id);
      });
  return ids;
}

// Records of `count` with keys from 0 to `keys` - 1, in the order given.
std::vector<Keyed> MadeRecords(std::uint32_t count, std::uint32_t keys, int order, std::mt19937& random) {
  std::vector<Keyed> records(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    records[i] = {static_cast<std::uint32_t>(random() % keys), i};
  }
  if (order != 0) {
    std::stable_sort(records.begin(), records.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    if (order < 0) std::reverse(records.begin(), records.end());
    // Sorting moved the ids along with the keys; numbered anew, they are load positions again.
    for (std::uint32_t i = 0; i < count; ++i) records[i].id = i;
  }
  return records;
}

// FNV-1a over the ids, to hold a long order in a test.
std::uint64_t Digest(const std::vector<std::uint32_t>& ids) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::uint32_t id : ids) {
    // Takes the low byte of an id first by shifting, so the digest does not depend on the
    // machine's byte order.
    for (int shift = 0; shift < 32; shift += 8) hash = (hash ^ ((id >> shift) & 0xFF)) * 1099511628211ull;
  }
  return hash;
}

TEST(SortEngineTest, KeepsTheOrderOfTheOneComparisonAtATimeQuicksort) {
  struct Case {
    std::uint32_t count;
    std::uint32_t keys;  // few keys: long runs of equal ones
    int order;           // 0 random, 1 sorted, -1 reversed
  };
  // The counts lie around the block size of 128 and its double. The block swaps need a full block
  // on each side, so 255 records are partitioned singly and 256 are the fewest that use them. With
  // one key all 256 stop the scans, and the first pass swaps 128 pairs.
  const Case kCases[] = {
      {2, 1, 0},       {3, 2, 0},       {17, 3, 0},      {63, 2, 0},      {64, 5, 0},       {65, 1, 0},
      {127, 4, 0},     {128, 4, 0},     {129, 2, 0},     {255, 7, 0},     {256, 1, 0},      {257, 3, 0},
      {1000, 1, 0},    {1000, 2, 0},    {1000, 1000, 0}, {4097, 10, 0},   {4097, 10, 1},    {4097, 10, -1},
      {30000, 3, 0},   {30000, 50, 0},  {30000, 70000, 0}, {30000, 50, 1}, {30000, 50, -1},  {30000, 1, 1},
      {200000, 100, 0}, {200000, 2, 0},
  };
  std::mt19937 random(2024);
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.count << " records, " << c.keys << " keys, order " << c.order);
    std::vector<Keyed> records = MadeRecords(c.count, c.keys, c.order, random);
    std::vector<std::uint32_t> got = EngineOrder(records);
    // Sorts in place, so the engine must have been given the records before.
    ReferenceQuicksort(records, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<std::uint32_t> expected;
    for (const Keyed& record : records) expected.push_back(record.id);
    ASSERT_EQ(got, expected);
  }
}

// Orders the quicksort gave when it compared one record at a time, held as
// digests: they do not come from the transcription above.
TEST(SortEngineTest, KeepsTheStoredOrdersOfLargeInputs) {
  struct Case {
    std::uint32_t count;
    std::uint32_t keys;
    int order;
    std::uint64_t digest;
  };
  const Case kCases[] = {
      {100000, 3, 0, 0xb97c663a522a14d9ull},
      {100000, 300, 0, 0xb79ea8d40b8a952dull},
      {100000, 300, -1, 0x87bc8cc0cc3829c5ull},
      {1000000, 1000, 0, 0x695a44c1af986abdull},
  };
  // One generator feeds the rows in turn, so adding, moving or resizing a row changes the input,
  // and thus the digest, of those after it.
  std::mt19937 random(99);
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.count << " records, " << c.keys << " keys, order " << c.order);
    EXPECT_EQ(Digest(EngineOrder(MadeRecords(c.count, c.keys, c.order, random))), c.digest);
  }
}

TEST(SortEngineTest, SortsMoreThan65535RecordsWhole) {
  const std::uint32_t count = 200000;
  std::vector<std::uint32_t> values(count);
  std::uint32_t x = 12345;
  // The top 12 bits give values from 0 to 4095, so 200000 records hold about 49 of each on
  // average.
  for (auto& value : values) value = (x = x * 1103515245u + 12345u) >> 20;  // many repeats
  SortEngine<std::uint32_t> engine;
  std::vector<std::uint32_t> sorted;
  SortStatus status = engine.SortRecords(
      count,
      [&] {
        // The count is exact: the last record comes when the table holds 199999 and is still
        // accepted.
        for (std::uint32_t value : values) EXPECT_TRUE(engine.PutRecord(value));
        return true;
      },
      [](std::uint32_t a, std::uint32_t b) { return a < b; },
      [&] {
        std::uint32_t value;
        while (engine.GetRecord(&value)) sorted.push_back(value);
      });
  EXPECT_EQ(status, SortStatus::kOk);
  std::sort(values.begin(), values.end());
  EXPECT_EQ(sorted, values);
}

TEST(SortEngineTest, AlreadySortedAndReversedInput) {
  for (bool reversed : {false, true}) {
    std::string keys;
    // Runs of 192 or 193 equal letters from 'A' to 'Z': i = 192 still gives 'A', i = 193 gives
    // 'B'.
    for (int i = 0; i < 5000; ++i) keys.push_back(static_cast<char>('A' + (i * 26) / 5000));
    if (reversed) std::reverse(keys.begin(), keys.end());
    std::vector<int> ids = SortedIds(keys);
    ASSERT_EQ(ids.size(), keys.size());
    for (std::size_t i = 1; i < ids.size(); ++i) ASSERT_LE(keys[ids[i - 1]], keys[ids[i]]);
  }
}

TEST(SortEngineTest, MoreRecordsThanCountedAreRefusedAndNothingIsStored) {
  SortEngine<int> engine;
  bool stored = false;
  std::vector<bool> accepted;
  SortStatus status = engine.SortRecords(
      2,
      [&] {
        for (int i = 0; i < 3; ++i) accepted.push_back(engine.PutRecord(i));
        // The load reports success, so it is the status alone that keeps `store` from being
        // called.
        return true;
      },
      [](int a, int b) { return a < b; }, [&] { stored = true; });
  EXPECT_EQ(status, SortStatus::kTooManyRecords);
  EXPECT_EQ(accepted, (std::vector<bool>{true, true, false}));
  EXPECT_FALSE(stored);
}

TEST(SortEngineTest, ALoadThatFailsStopsTheSort) {
  SortEngine<int> engine;
  bool stored = false;
  SortStatus status = engine.SortRecords(
      5, [&] { return engine.PutRecord(1) && false; }, [](int a, int b) { return a < b; },
      [&] { stored = true; });
  // The engine's status covers its own failures only; a caller must remember why its load returned
  // false.
  EXPECT_EQ(status, SortStatus::kOk);
  EXPECT_FALSE(stored);
}

}  // namespace
