#include "addrbook/book_records.h"

#include "common/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Names whose surnames share long heads, differ only past 16 characters,
// differ in case or brackets, or are empty.
std::string RandomName(std::mt19937& random) {
  static const char* const kFirst[] = {"Ann", "bob", "Jo", "", "mary"};
  static const std::string kLast[] = {
      "Smith", "SMITH", "smith (home)", "Schmidt", "Abercrombie-Fitzgerald",
      "Abercrombie-Fitzgeral", "Abercrombie-FitzgeraldX", "Abercrombie-Fitz", "Abercrombie-Fitzz",
      "x)", "van Dyke", "Dyke [work)", "M\x81ller", "MUELLER", "Zz", std::string(40, 'q')};
  std::string name = kFirst[random() % 5];
  name += ' ';
  name += kLast[random() % 16];
  return name;
}

TEST(BookLinesTest, OrdersEntriesExactlyAsTheirSortKeys) {
  std::mt19937 random(7);
  BookLines lines;
  std::vector<AddressEntry> entries;
  std::vector<BookRecord> records;
  for (int i = 0; i < 400; ++i) {
    std::string line(Trim(RandomName(random) + " ;" + std::to_string(i)));
    entries.push_back(ParseEntry(line));
    records.push_back(lines.Add(line));
  }
  for (std::size_t a = 0; a < records.size(); ++a) {
    for (std::size_t b = 0; b < records.size(); ++b) {
      bool expected = SortKey(entries[a].name.view()) < SortKey(entries[b].name.view());
      ASSERT_EQ(lines.Less(records[a], records[b]), expected)
          << entries[a].name.str() << " / " << entries[b].name.str();
    }
  }
}

TEST(BookLinesTest, KeepsEachEntryAsItsFormattedLine) {
  BookLines lines;
  BookRecord one = lines.Add("Smith ; 1,1");
  BookRecord two = lines.Add("Jones;700,1;a;b;c;d");
  EXPECT_EQ(lines.Line(one), "Smith;1,1;;;");
  EXPECT_EQ(lines.Line(two), "Jones;700,1;a;b;c");
  EXPECT_EQ(lines.LineWithEnd(one), "Smith;1,1;;;\r\n");
}

}  // namespace
