/*
 * Checks the conversions between a book line and an entry against each other. A table of lines
 * fixes what parsing keeps and what formatting writes, two tests fix the 255-character limit and
 * the trimming, and a random test holds the one-pass rewriting and the plain-line check to the
 * result of parsing followed by formatting. Parsing and formatting thus serve as the reference, so
 * their own results are pinned by literal values first.
 */
#include "addrbook/address_entry.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/text.h"
#include "testkit/testkit.h"

namespace {

// Fields left out stay empty. Every value the tests pass already fits its field, so an expected
// entry never depends on how an assignment treats text that is too long.
AddressEntry Entry(std::string name, std::string address = "", std::string comment1 = "",
                   std::string comment2 = "", std::string comment3 = "") {
  AddressEntry entry;
  entry.name = name;
  entry.address = address;
  entry.comment1 = comment1;
  entry.comment2 = comment2;
  entry.comment3 = comment3;
  return entry;
}

// Parsing and formatting are checked apart because blanks go only in the second step: "Jones ;
// 700,1 ;a;b;c;d;e" parses to the name "Jones " with its blank and drops d and e, and formatting
// then gives "Jones;700,1;a;b;c".
TEST(ParseEntryTest, SplitsFieldsCutsThemAndKeepsBlanks) {
  struct Row {
    std::string line;
    AddressEntry parsed;
    std::string formatted;
  } rows[] = {
      {"Smith;123,456", Entry("Smith", "123,456"), "Smith;123,456;;;"},
      {"Jones ; 700,1 ;a;b;c;d;e", Entry("Jones ", " 700,1 ", "a", "b", "c"), "Jones;700,1;a;b;c"},
      {"Smith", Entry("Smith"), "Smith;;;;"},
      {"A;;;;", Entry("A"), "A;;;;"},
      {";;x", Entry("", "", "x"), ";;x;;"},
      {std::string(45, 'n'), Entry(std::string(40, 'n')), std::string(40, 'n') + ";;;;"},
      {"N;" + std::string(140, 'a') + ";" + std::string(41, 'c'),
       Entry("N", std::string(132, 'a'), std::string(40, 'c')),
       "N;" + std::string(132, 'a') + ";" + std::string(40, 'c') + ";;"},
      // A field cut at its capacity may end in a blank, which formatting drops.
      {std::string(39, 'n') + "  x", Entry(std::string(39, 'n') + " "), std::string(39, 'n') + ";;;;"},
      // In UTF-8 text a cut falls before a character that would not fit whole;
      // other bytes are cut at the capacity as they stand.
      {std::string(39, 'n') + "\u00e9;1", Entry(std::string(39, 'n'), "1"), std::string(39, 'n') + ";1;;;"},
      {std::string(38, 'n') + "\u20ac", Entry(std::string(38, 'n')), std::string(38, 'n') + ";;;;"},
      {std::string(39, 'n') + "\xE9\xE9", Entry(std::string(39, 'n') + "\xE9"), std::string(39, 'n') + "\xE9;;;;"},
      {"M\x81ller\xE1;\xFF;\x80\x9A;;", Entry("M\x81ller\xE1", "\xFF", "\x80\x9A"),
       "M\x81ller\xE1;\xFF;\x80\x9A;;"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    AddressEntry parsed = ParseEntry(row.line);
    EXPECT_EQ(parsed, row.parsed);
    EXPECT_EQ(FormatEntry(parsed), row.formatted);
    // The result carries no terminating zero, so the returned size bounds the view. The room is 40
    // + 132 + 3 * 40 + 4 = 296 bytes, more than the 255 a finished line can have.
    char normalised[kNormaliseRoom];
    EXPECT_EQ(std::string_view(normalised, NormaliseEntryLine(row.line, normalised)), row.formatted);
  }
}

TEST(FormatEntryTest, FullFieldsMakeALineOf255Characters) {
  AddressEntry full = Entry(std::string(40, 'n'), std::string(132, 'a'), std::string(40, 'x'),
                            std::string(40, 'y'), std::string(40, 'z'));
  std::string expected = std::string(40, 'n') + ";" + std::string(132, 'a') + ";" +
                         std::string(40, 'x') + ";" + std::string(40, 'y');  // comment3 lost
  ASSERT_EQ(expected.size(), 255u);
  EXPECT_EQ(FormatEntry(full), expected);

  // 40 + 132 + 40 + 19 + 20 characters and four separators make exactly 255, so nothing is lost;
  // the fourth field starts at 40 + 1 + 132 + 1 + 40 + 1 = 215.
  AddressEntry exact = Entry(std::string(40, 'n'), std::string(132, 'a'), std::string(40, 'x'),
                             std::string(19, 'y'), std::string(20, 'z'));
  EXPECT_EQ(FormatEntry(exact).size(), 255u);
  EXPECT_EQ(FormatEntry(exact).substr(215), std::string(19, 'y') + ";" + std::string(20, 'z'));

  // In UTF-8 text the cut at 255 falls before a character that would not fit whole.
  AddressEntry straddling = Entry(std::string(40, 'n'), std::string(132, 'a'), std::string(40, 'x'),
                                  std::string(19, 'y'), std::string(19, 'z') + "\u00e9");
  // This is 254 bytes long. The two-byte character after it would end at 256, so it goes as a
  // whole and the line stays one byte short of the limit.
  const std::string cut = std::string(40, 'n') + ";" + std::string(132, 'a') + ";" + std::string(40, 'x') + ";" +
                          std::string(19, 'y') + ";" + std::string(19, 'z');
  EXPECT_EQ(FormatEntry(straddling), cut);
  char normalised[kNormaliseRoom];
  const std::string line = cut + "\u00e9";
  EXPECT_EQ(std::string_view(normalised, NormaliseEntryLine(line, normalised)), cut);
}

TEST(FormatEntryTest, TrimsEveryField) {
  EXPECT_EQ(FormatEntry(Entry("  Ann Lee ", "\t>MAILHUB:1 ", " \x01", "x ", " y")), "Ann Lee;>MAILHUB:1;;x;y");
}

TEST(NormaliseEntryLineTest, IsFormatEntryOfParseEntry) {
  // Lines of separators, blanks, tabs and letters, with long fields.
  std::mt19937 random(1);
  // The long pieces land around the capacities: 130 and "Bc" fill an address to exactly 132, while
  // two runs of 37 overflow a name or comment.
  const std::string pieces[] = {";", " ", "\t", "a", "Bc", std::string(37, 'x'), std::string(130, 'y')};
  int plain = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    if (i % 2 == 0) {
      int count = static_cast<int>(random() % 14);
      for (int p = 0; p < count; ++p) line += pieces[random() % 7];
    } else {
      // Five fields, as most books hold them.
      for (int k = 0; k < 5; ++k) {
        if (k > 0) line += ';';
        int count = static_cast<int>(random() % 3);
        // Starting at index 1 leaves out the separator, so these lines have exactly five fields
        // before trimming.
        for (int p = 0; p < count; ++p) line += pieces[1 + random() % 6];
      }
    }
    std::string trimmed(Trim(line));
    // ParseEntry takes only trimmed lines that are not empty.
    if (trimmed.empty()) continue;
    char normalised[kNormaliseRoom];
    const std::string formatted = FormatEntry(ParseEntry(trimmed));
    ASSERT_EQ(std::string_view(normalised, NormaliseEntryLine(trimmed, normalised)), formatted)
        << testkit::Printable(trimmed);
    ASSERT_EQ(IsPlainEntryLine(trimmed), formatted == trimmed) << testkit::Printable(trimmed);
    if (formatted == trimmed) ++plain;
  }
  EXPECT_GT(plain, 1000);  // both answers were tried
}

}  // namespace
