/*
 * Pins down the text helpers with literal bytes, mostly at the edges of their ranges. Bytes
 * outside ASCII are written as hex escapes, so the inputs do not depend on how the source is
 * encoded. Valid and malformed UTF-8 stand side by side because the two are cut and converted by
 * different rules.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

TEST(TrimTest, RemovesControlsAndBlanksAtBothEndsOnly) {
  EXPECT_EQ(Trim(" \t\r abc def \x01\n"), "abc def");
  EXPECT_EQ(Trim(" \t\r\t  "), "");
  EXPECT_EQ(Trim(""), "");
  // The literal is split because a hex escape takes every hex digit that follows, and `a` is one.
  EXPECT_EQ(Trim("\x7f" "a"), "\x7f" "a");  // 127 is not trimmed
}

TEST(UpperCaseTest, LettersAndTheBuiltInMap) {
  struct Row { unsigned char in, out; } rows[] = {
      {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'{', '{'}, {'1', '1'},
      {0x80, 0x80}, {0x81, 0x9A}, {0x82, 0x45}, {0x84, 0x8E}, {0x96, 0x55},
      {0xA4, 0xA5}, {0xA5, 0xA5}, {0xA6, 0xA6}, {0xFF, 0xFF}};
  for (const Row& row : rows) {
    // The result is cast back to unsigned char, since a signed char holding 9Ah would compare as
    // negative.
    EXPECT_EQ(static_cast<unsigned char>(UpperCase(static_cast<char>(row.in))), row.out)
        << std::hex << int(row.in);
  }
  EXPECT_EQ(UpperCase("..\\logs\\feb-92"), "..\\LOGS\\FEB-92");
}

TEST(TextTest, CutToBytesKeepsTheCharactersOfAUtf8TextWhole) {
  // The final FFh in one row changes the rule for the whole text: with limit 4 the cut falls
  // inside E2h 82h ACh, where the same text without it stops at "ab".
  struct Row { std::string text; std::size_t limit; std::string cut; } rows[] = {
      {"Graphics", 3, "Gra"},
      {"ab", 3, "ab"},
      {"M\xC3\xBCller", 2, "M"},  // ü would not fit in 2
      {"M\xC3\xBCller", 3, "M\xC3\xBC"},
      {"ab\xE2\x82\xAC" "cd", 4, "ab"},
      {"ab\xE2\x82\xAC" "cd", 5, "ab\xE2\x82\xAC"},
      {"\xF0\x9F\x93\x9A\xF0\x9F\x93\x9A", 7, "\xF0\x9F\x93\x9A"},
      {"\xC3\xBC", 1, ""},
      // Not UTF-8 throughout: a DOS text, cut at the byte count.
      {"M\x81ller \xC3\xBC", 2, "M\x81"},
      {"ab\xE2\x82\xAC\xFF", 4, "ab\xE2\x82"},
      {"\xC0\xAF\xC0\xAF", 3, "\xC0\xAF\xC0"},  // overlong forms are no UTF-8
      {"ab\xE2\x82", 3, "ab\xE2"},           // nor is a character cut short
  };
  for (const Row& row : rows) EXPECT_EQ(CutToBytes(row.text, row.limit), row.cut) << row.text << " " << row.limit;
}

TEST(TextAsUtf8, KeepsUtf8AndReadsOtherBytesAsThePcCharacters) {
  EXPECT_EQ(TextAsUtf8("Z\xC3\xBCrich"), "Z\xC3\xBCrich");
  // Bytes grow by different amounts: 81h, E1h and FFh become two bytes each, the two in the next
  // check three.
  EXPECT_EQ(TextAsUtf8("Z\x81rich \xE1\xFF"), "Z\xC3\xBCrich \xC3\x9F\xC2\xA0");
  EXPECT_EQ(TextAsUtf8("\x9E\xC9"), "\xE2\x82\xA7\xE2\x95\x94");  // peseta, box corner
  EXPECT_EQ(TextAsUtf8("\x01\x7F"), "\x01\x7F");
}
