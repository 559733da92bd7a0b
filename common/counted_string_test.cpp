/*
 * Checks with a capacity of 4 how text is cut, appended and converted to and from its stored
 * bytes.
 */
#include "common/counted_string.h"

#include <gtest/gtest.h>

TEST(CountedStringTest, KeepsTheFirstNCharactersAndStoresLengthThenText) {
  CountedString<4> text("abcdef");
  EXPECT_EQ(text.str(), "abcd");
  text.Assign("xy");
  text.Append("123");
  EXPECT_EQ(text.str(), "xy12");
  auto bytes = CountedString<4>("ab").ToBytes();
  EXPECT_EQ(bytes.size(), 5u);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[1], 'a');
  // Length byte 9 is above 4, so reading stops before 't'.
  const std::uint8_t stored[] = {9, 'p', 'q', 'r', 's', 't'};
  EXPECT_EQ(CountedString<4>::FromBytes(stored).str(), "pqrs");
}
