/*
 * Checks the pivot generator alone, then whole sorts through SortRecords, which takes a record
 * count, a loader that feeds PutRecord, a less-than and a storer that drains GetRecord. SortedIds
 * gives each record its load position as an id, so the result shows which of several equal keys
 * came out first. That order is not the loading order, and a change to the generator or the
 * partition steps can show up here as different ids.
 */
#include "addrbook/sort_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(PivotRandomTest, FollowsTheFixedSequenceFromSeedZero) {
  PivotRandom random;
  std::vector<std::uint32_t> drawn;
  for (int i = 0; i < 5; ++i) drawn.push_back(random.Random(65536));
  EXPECT_EQ(drawn, (std::vector<std::uint32_t>{0, 2056, 56429, 13276, 17886}));
  // The last draw is the upper half of this seed: 1172187917 / 65536 is 17886.
  EXPECT_EQ(random.seed(), 1172187917u);

  // A fresh generator starts from seed 0 again, so its first five draws are the ones above modulo
  // 10: 2056 gives 6 and 56429 gives 9.
  PivotRandom small;
  drawn.clear();
  for (int i = 0; i < 8; ++i) drawn.push_back(small.Random(10));
  EXPECT_EQ(drawn, (std::vector<std::uint32_t>{0, 6, 9, 6, 6, 7, 5, 3}));
  EXPECT_EQ(small.Random(0), 0u);  // advances the seed all the same
  EXPECT_NE(small.seed(), 0u);
}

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
  // Two equal keys come out swapped: the sort is not stable, and these ids pin its order down.
  EXPECT_EQ(SortedIds("SS"), (std::vector<int>{1, 0}));
  EXPECT_EQ(SortedIds("SSS"), (std::vector<int>{2, 1, 0}));
  // Worked out with a separate transcription of the partition steps.
  EXPECT_EQ(SortedIds("CABBACDABCCBADBACABD"),
            (std::vector<int>{7, 17, 12, 15, 4, 1, 3, 14, 11, 18, 2, 8, 16, 5, 0, 9, 10, 19, 13, 6}));
}

TEST(SortEngineTest, SortsMoreThan65535RecordsWhole) {
  // A count kept in 16 bits would wrap to 3392 here.
  const std::uint32_t count = 200000;
  std::vector<std::uint32_t> values(count);
  std::uint32_t x = 12345;
  // The product wraps modulo 2^32 and the shift keeps the top 12 bits, so values lie in 0 to 4095,
  // about 49 records for each.
  for (auto& value : values) value = (x = x * 1103515245u + 12345u) >> 20;  // many repeats
  SortEngine<std::uint32_t> engine;
  std::vector<std::uint32_t> sorted;
  SortStatus status = engine.SortRecords(
      count,
      [&] {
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
    // Spreads 26 letters over 5000 records, which gives runs of about 192 equal keys.
    for (int i = 0; i < 5000; ++i) keys.push_back(static_cast<char>('A' + (i * 26) / 5000));
    if (reversed) std::reverse(keys.begin(), keys.end());
    std::vector<int> ids = SortedIds(keys);
    ASSERT_EQ(ids.size(), keys.size());
    // Compares keys only, as the order among equal keys does not matter here.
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
        // The third put exceeds the count of 2 and returns false. The loader still returns true,
        // so the status has to come from the refused put.
        for (int i = 0; i < 3; ++i) accepted.push_back(engine.PutRecord(i));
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
  // A loader that returns false leaves the status at kOk, so the caller can tell a failed load
  // only from its own loader or from the storer not having run.
  EXPECT_EQ(status, SortStatus::kOk);
  EXPECT_FALSE(stored);
}

}  // namespace
