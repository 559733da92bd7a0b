/*
 * Checks trimming at both ends and the upper-case map at the edges of its ranges.
 */
#include "common/text.h"

#include <gtest/gtest.h>

TEST(TrimTest, RemovesControlsAndBlanksAtBothEndsOnly) {
  EXPECT_EQ(Trim(" \t\r abc def \x01\n"), "abc def");
  EXPECT_EQ(Trim(" \t\r\t  "), "");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(Trim("\x7f" "a"), "\x7f" "a");  // 127 is not trimmed
}

TEST(UpperCaseTest, LettersAndTheBuiltInMap) {
  // The brace follows z and A6h follows A5h, so these rows catch a range that reaches one too far.
  struct Row { unsigned char in, out; } rows[] = {
      {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'{', '{'}, {'1', '1'},
      {0x80, 0x80}, {0x81, 0x9A}, {0x82, 0x45}, {0x84, 0x8E}, {0x96, 0x55},
      {0xA4, 0xA5}, {0xA5, 0xA5}, {0xA6, 0xA6}, {0xFF, 0xFF}};
  for (const Row& row : rows) {
    EXPECT_EQ(static_cast<unsigned char>(UpperCase(static_cast<char>(row.in))), row.out)
        << std::hex << int(row.in);
  }
  EXPECT_EQ(UpperCase("..\\logs\\feb-92"), "..\\LOGS\\FEB-92");
}
