#include "addrbook/book_records.h"

#include "common/text.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Names whose surnames share long heads, differ only past 16 characters,
// differ in case or brackets, or are empty; letters next to a to z.
std::string RandomName(std::mt19937& random) {
  static const char* const kFirst[] = {"Ann", "bob", "Jo", "", "mary"};
  static const std::string kLast[] = {
      "Smith", "SMITH", "smith (home)", "Schmidt", "Abercrombie-Fitzgerald",
      "Abercrombie-Fitzgeral", "Abercrombie-FitzgeraldX", "Abercrombie-Fitz", "Abercrombie-Fitzz",
      "x)", "van Dyke", "Dyke [work)", "M\x81ller", "MUELLER", "Zz", std::string(40, 'q'),
      "a`z{", "A@Z[", "o'brien", "abcdefghijklmnop", "ABCDEFGHIJKLMNOPQ", "smith\x81", "Smith\tJones",
      "Smith ((home)", "Jones\t(x}", "a (b) c]", "{x)", "Lee{[(y)"};
  std::string name = kFirst[random() % 5];
  name += ' ';
  name += kLast[random() % 28];
  return name;
}

TEST(BookLinesTest, OrdersEntriesExactlyAsTheirSortKeys) {
  std::mt19937 random(7);
  std::vector<std::string> book;
  for (int i = 0; i < 400; ++i) book.push_back(RandomName(random) + (i % 2 ? " ;" : ";") + std::to_string(i) + ";;;");
  std::string text;
  for (const std::string& line : book) text += line;
  BookLines lines(text.data(), text.size());
  std::vector<AddressEntry> entries;
  std::vector<BookRecord> records;
  std::size_t at = 0;
  for (const std::string& line : book) {
    entries.push_back(ParseEntry(Trim(line)));
    BookRecord record;
    EXPECT_TRUE(lines.Add(std::string_view(text).substr(at, line.size()), line.size(), &record));
    records.push_back(record);
    at += line.size();
  }
  for (std::size_t a = 0; a < records.size(); ++a) {
    for (std::size_t b = 0; b < records.size(); ++b) {
      bool expected = SortKey(entries[a].name.view()) < SortKey(entries[b].name.view());
      ASSERT_EQ(lines.Less(records[a], records[b]), expected)
          << entries[a].name.str() << " / " << entries[b].name.str();
    }
  }
}

// Each line of a book (with its line end), what is written back for it
// (nothing for a blank line), and whether the book's own bytes hold it.
TEST(BookLinesTest, KeepsEachEntryAsItsFormattedLine) {
  struct Row {
    std::string line;
    std::string line_end;
    std::optional<std::string> written;
    bool in_place;
  } rows[] = {
      {"Smith;1,1;;;", "\r\n", "Smith;1,1;;;", true},
      {"  Smith;1,1;;;\t", "\r\n", "Smith;1,1;;;", true},
      {"Jones ; 700,1;a;b;c;d", "\r\n", "Jones;700,1;a;b;c", true},
      {"Jones;700,1;a;b;c;d;e", "\r\n", "Jones;700,1;a;b;c", true},  // its start is its plain form
      {"Jones;700,1;a;b;c ;d", "\r\n", "Jones;700,1;a;b;c", true},
      {"A;1;;;" + std::string(41, 'c') + ";x", "\r\n", "A;1;;;" + std::string(40, 'c'), true},
      {"Smith ; 1,1", "\r\n", "Smith;1,1;;;", true},  // the blanks and the line end make room
      {"Smith;1,1", "\r", "Smith;1,1;;;", false},
      {"Smith", "", "Smith;;;;", false},
      {" \t ", "\r\n", std::nullopt, false},
      {std::string(300, ' '), "\r\n", std::nullopt, false},
      {std::string(300, ' ') + "x", "", std::string(300, ' ') + "x", true},
      {"A;" + std::string(300, 'a'), "\n", "A;" + std::string(300, 'a'), true},
  };
  std::string text;
  for (const Row& row : rows) text += row.line + row.line_end;
  BookLines lines(text.data(), text.size());
  std::size_t at = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(testkit::Printable(row.line));
    BookRecord record;
    bool taken = lines.Add(std::string_view(text).substr(at, row.line.size()), row.line.size() + row.line_end.size(),
                           &record);
    EXPECT_EQ(taken, row.written.has_value());
    if (taken) {
      std::string_view written = lines.Line(record);
      EXPECT_EQ(written, *row.written);
      bool in_book = written.data() >= text.data() && written.data() < text.data() + text.size();
      EXPECT_EQ(in_book, row.in_place);
    }
    at += row.line.size() + row.line_end.size();
  }
}

// Random lines, most of them short enough for the one-look test of a plain
// line, read from a book: each is written as FormatEntry gives it (a line of
// more than 255 characters as it stood), from where it stood when it was
// plain.
TEST(BookLinesTest, EveryLineComesOutInItsPlainForm) {
  std::mt19937 random(3);
  const std::string pieces[] = {";", " ", "\t", "a", "Bc", std::string(37, 'x'), std::string(130, 'y')};
  std::vector<std::string> book;
  for (int i = 0; i < 5000; ++i) {
    std::string line;
    for (int k = 0; k < 5; ++k) {
      if (k > 0 && random() % 8 != 0) line += ';';
      int count = static_cast<int>(random() % (i % 2 ? 3 : 5));
      for (int p = 0; p < count; ++p) line += pieces[1 + random() % (i % 4 ? 4 : 6)];
    }
    if (random() % 6 == 0) line += ";extra";
    book.push_back(line);
  }
  std::string text;
  for (const std::string& line : book) text += line + "\r\n";
  BookLines lines(text.data(), text.size());
  std::size_t at = 0;
  int plain = 0;
  for (const std::string& line : book) {
    const std::string_view stood = std::string_view(text).substr(at, line.size());
    const std::string_view trimmed = Trim(stood);
    at += line.size() + 2;
    // Worked out first: the line's place may be rewritten.
    const std::string expected =
        stood.size() > kMaxEntryLine ? std::string(stood) : FormatEntry(ParseEntry(std::string(trimmed)));
    const bool is_plain = expected == trimmed;
    BookRecord record;
    if (!lines.Add(stood, line.size() + 2, &record)) {
      EXPECT_TRUE(Trim(line).empty());
      continue;
    }
    ASSERT_EQ(lines.Line(record), expected) << testkit::Printable(line);
    if (is_plain || stood.size() > kMaxEntryLine) {
      EXPECT_EQ(lines.Line(record).data(), is_plain ? trimmed.data() : stood.data());
      ++plain;
    }
  }
  EXPECT_GT(plain, 500);  // plain and other lines both came
}

}  // namespace
