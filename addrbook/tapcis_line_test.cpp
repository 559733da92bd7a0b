#include "addrbook/tapcis_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Converted(std::string_view line) { return FormatEntry(ConvertTapcisLine(line)); }

TEST(ConvertTapcisLineTest, UserIdGatewayAndCommentForms) {
  struct Row {
    // The last two rows show where fields are cut: the name after 40 characters, the address after
    // 132, which is the `>` and 131 letters.
    std::string line, formatted;
  } rows[] = {
      {"Joe Smith 123,456", "Joe Smith;123,456;;;"},
      {"Joe Smith [123,456] | met at the show", "Joe Smith;[123,456];met at the show;;"},
      {"Ann Lee >MAILHUB:555-123", "Ann Lee;>MAILHUB:555-123;;;"},
      {"Ann Lee>MAILHUB:555-123|work", "Ann Lee;>MAILHUB:555-123;work;;"},
      // The first colon stands before the `>`: the user ID form applies.
      {"Note: Ann >MAILHUB:555-123", "Note: Ann >MAILHUB:555-;123;;;"},
      {"Ann >MAILHUB 555", "Ann >MAILHUB;555;;;"},  // a `>` without a colon after it
      {"Bob", "Bob;;;;"},
      {"123,456", ";123,456;;;"},
      {"Joe Smith 123,456 |", "Joe Smith;123,456;;;"},
      {"| only a comment", ";;only a comment;;"},
      {"Joe | a | b", "Joe;;a | b;;"},  // the first bar starts the comment
      {std::string(50, 'n') + " 1,2", std::string(40, 'n') + ";1,2;;;"},
      {"Joe >" + std::string(140, 'g') + ":1", "Joe;>" + std::string(131, 'g') + ";;;"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Converted(row.line), row.formatted);
  }
}

TEST(SplitCommentTest, WrapsAtBlanksIntoThreeLines) {
  // 100 characters of words.
  std::string comment =
      "The quick brown fox jumps over the lazy dog and then runs far away into the deep dark woods "
      "tonight.";
  ASSERT_EQ(comment.size(), 100u);
  AddressEntry entry;
  SplitComment(comment, &entry);
  // This line has 39 characters and a blank at position 40. The next has exactly 40, so its last
  // word stays.
  EXPECT_EQ(entry.comment1.str(), "The quick brown fox jumps over the lazy");
  EXPECT_EQ(entry.comment2.str(), "dog and then runs far away into the deep");
  EXPECT_EQ(entry.comment3.str(), "dark woods tonight.");
}

TEST(SplitCommentTest, OneLongWordIsCutAtTheMargin) {
  std::string word;
  for (int i = 0; i < 50; ++i) word.push_back(static_cast<char>('a' + i % 26));
  AddressEntry entry;
  // The outer blanks are trimmed before the margin is counted, so the cut falls after 40 letters
  // and the other 10 go to comment2.
  SplitComment("  " + word + " ", &entry);
  EXPECT_EQ(entry.comment1.str(), word.substr(0, 40));
  EXPECT_EQ(entry.comment2.str(), word.substr(40));
  EXPECT_EQ(entry.comment3.str(), "");
}

TEST(SplitCommentTest, UtfEightCharactersStayWhole) {
  // A long word cut at the margin, and then the third line cut at its
  // capacity, each in front of a two-byte character that would not fit.
  const std::string word = std::string(39, 'a') + "\u00e9" + std::string(10, 'b');
  AddressEntry entry;
  SplitComment(word + " " + std::string(39, 'c') + " " + std::string(39, 'd') + "\u00e9", &entry);
  EXPECT_EQ(entry.comment1.str(), std::string(39, 'a'));
  EXPECT_EQ(entry.comment2.str(), "\u00e9" + std::string(10, 'b'));
  EXPECT_EQ(entry.comment3.str(), std::string(39, 'c') + " ");

  AddressEntry third;
  SplitComment(std::string(40, 'x') + " " + std::string(40, 'y') + " " + std::string(39, 'z') + "\u00e9", &third);
  EXPECT_EQ(third.comment3.str(), std::string(39, 'z'));
}

TEST(SplitCommentTest, WhatDoesNotFitInThreeLinesIsLost) {
  std::string comment;
  // A word and its blank take six characters. Six words fill 35 and a seventh would end at 41, so
  // the first two lines hold six words each.
  for (int i = 0; i < 30; ++i) comment += "word" + std::to_string(i % 10) + " ";
  AddressEntry entry;
  SplitComment(comment, &entry);
  EXPECT_EQ(entry.comment1.str(), "word0 word1 word2 word3 word4 word5");
  EXPECT_EQ(entry.comment2.str(), "word6 word7 word8 word9 word0 word1");
  // The third line is cut, not wrapped: six words with their blanks take 36 characters, which
  // leaves four for the seventh.
  EXPECT_EQ(entry.comment3.str(), "word2 word3 word4 word5 word6 word7 word");  // 40 characters
}

TEST(WordWrapTest, BreakPoints) {
  struct Row {
    std::string text, line, rest;
  } rows[] = {
      // A word that ends exactly at the margin stays on the line.
      {std::string(40, 'a') + " b", std::string(40, 'a'), "b"},
      // A blank at the margin: the line ends before it.
      {std::string(39, 'a') + "   b", std::string(39, 'a'), "b"},
      // The word across the margin moves to the rest.
      {std::string(30, 'a') + "  " + std::string(20, 'b'), std::string(30, 'a'), std::string(20, 'b')},
      {std::string(45, 'a') + " b", std::string(40, 'a'), "aaaaa b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    WrappedText wrapped = WordWrap(row.text);
    EXPECT_EQ(wrapped.line, row.line);
    EXPECT_EQ(wrapped.rest, row.rest);
  }
}

}  // namespace
