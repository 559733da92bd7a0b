/*
 * Checks which screen row TakeRow gives for each decoded row, in straight, interlaced and doubled
 * order, including rows past the image's end.
 */
#include "viewer/row_order.h"

#include <gtest/gtest.h>

namespace gifview {
namespace {

// The screen rows `count` decoded rows go to; -1 for a dropped row.
std::vector<int> Rows(RowOrder& order, int count) {
  std::vector<int> rows;
  for (int i = 0; i < count; ++i) {
    std::optional<std::uint16_t> row = order.TakeRow();
    // Screen rows are unsigned, so -1 can't be mistaken for one.
    rows.push_back(row ? *row : -1);
  }
  return rows;
}

TEST(RowOrderTest, StraightAndInterlaced) {
  struct Case {
    const char* name;
    int top, height;
    bool interlaced, doubled;
    int decoded_rows;
    std::vector<int> screen_rows;
  };
  // With 3 interlaced rows, pass 1 takes row 0, pass 2 would start at 4 and is skipped, pass 3
  // takes 2 and pass 4 takes 1.
  const Case cases[] = {
      {"straight", 10, 3, false, false, 3, {10, 11, 12}},
      {"interlaced 8 rows", 0, 8, true, false, 8, {0, 4, 2, 6, 1, 3, 5, 7}},
      {"interlaced 8 rows at top 5", 5, 8, true, false, 8, {5, 9, 7, 11, 6, 8, 10, 12}},
      {"interlaced 2 rows: the empty passes are skipped", 0, 2, true, false, 2, {0, 1}},
      {"interlaced 3 rows", 0, 3, true, false, 3, {0, 2, 1}},
      {"interlaced 1 row", 0, 1, true, false, 1, {0}},
      {"more rows than the image has are dropped", 4, 2, false, false, 5, {4, 5, -1, -1, -1}},
      {"more rows than an interlaced image has are dropped", 0, 4, true, false, 6, {0, 2, 1, 3, -1, -1}},
      {"doubled: every second row", 0, 240, false, true, 3, {0, 2, 4}},
  };
  for (const Case& c : cases) {
    RowOrder order;
    order.BeginImage(static_cast<std::uint16_t>(c.top), static_cast<std::uint16_t>(c.height), c.interlaced, c.doubled);
    EXPECT_EQ(Rows(order, c.decoded_rows), c.screen_rows) << c.name;
  }
}

TEST(RowOrderTest, DoubledInterlacedPictureFillsTheEvenRows) {
  RowOrder order;
  order.BeginImage(0, 240, true, true);
  std::vector<int> rows = Rows(order, 240);
  // Doubling turns the steps 8, 8, 4, 2 into 16, 16, 8, 4, so the passes take 30, 30, 60 and 120
  // rows; the last is 2 + 119 * 4 = 478.
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(rows[1], 16);
  EXPECT_EQ(rows[30], 8);   // pass 2 after the 30 rows of pass 1
  EXPECT_EQ(rows[60], 4);
  EXPECT_EQ(rows[120], 2);
  EXPECT_EQ(rows[239], 478);
  // Once sorted, a repeated, missing or dropped row would break the match with 2 * i.
  std::sort(rows.begin(), rows.end());
  for (int i = 0; i < 240; ++i) EXPECT_EQ(rows[i], 2 * i);
}

}  // namespace
}  // namespace gifview
