/*
 * Checks how BookText splits a file's bytes into lines, and that DosTextReader splits the same
 * file the same way. A test writes its bytes to BOOK in a scratch directory, then SplitBook and
 * ReaderLines each open and read that file on their own. BookText gives long lines whole, so Heads
 * cuts them to kMaxTextLine before the two results are compared.
 */
#include "addrbook/book_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/dos_text_file.h"
#include "testkit/testkit.h"

namespace {

struct Split {
  std::vector<std::string> lines;
  // Bytes each line takes in the file, its line end included: "a\r\n" takes 3, an unended "b"
  // takes 1, and a Ctrl-Z after it is not counted.
  std::vector<std::size_t> slots;
};

Split SplitBook(const std::string& path) {
  dos::File file;
  EXPECT_TRUE(dos::File::Open(path, dos::Access::kRead, &file).ok());
  BookText text;
  EXPECT_TRUE(text.Read(&file).ok());
  Split split;
  text.ForEachLine([&](std::string_view line, std::size_t slot) {
    // Copied, since `text` goes when this function returns.
    split.lines.emplace_back(line);
    split.slots.push_back(slot);
  });
  return split;
}

// What the program's line reader gives for the same file.
std::vector<std::string> ReaderLines(const std::string& path) {
  std::unique_ptr<DosTextReader> reader;
  EXPECT_TRUE(DosTextReader::Open(path, &reader).ok());
  std::vector<std::string> lines;
  std::string line;
  bool end = false;
  while (reader->ReadLine(&line, &end).ok() && !end) lines.push_back(line);
  return lines;
}

std::vector<std::string> Heads(const std::vector<std::string>& lines) {
  std::vector<std::string> heads;
  for (const std::string& line : lines) heads.push_back(line.substr(0, kMaxTextLine));
  return heads;
}

// A CR LF in the file makes a CR alone a line end and an LF alone a character: "a\nb\r\nc\rd\n"
// gives "a\nb", "c" and "d\n", with slots of 3 + 2, 1 + 1 and 2 bytes.
TEST(BookTextTest, LinesAsTheDosRulesGiveThemWhole) {
  struct Row {
    std::string name;
    std::string bytes;
    std::vector<std::string> lines;
    std::vector<std::size_t> slots;
  } rows[] = {
      {"empty", "", {}, {}},
      {"CR LF, CR alone, LF inside a line", "a\r\nb\rc\nd\r\n", {"a", "b", "c\nd"}, {3, 2, 5}},
      {"last line without end", "a\r\nb", {"a", "b"}, {3, 1}},
      {"blank lines", "\r\n\r\nx\r\n", {"", "", "x"}, {2, 2, 3}},
      {"Ctrl-Z ends the text", "a\r\nb\x1A" "c\r\n", {"a", "b"}, {3, 1}},
      {"Ctrl-Z at once", "\x1A" "a\r\n", {}, {}},
      {"LF line ends, a CR alone is a character", "a\nb\nc\rd\n", {"a", "b", "c\rd"}, {2, 2, 4}},
      {"a CR LF makes LFs characters", "a\nb\r\nc\rd\n", {"a\nb", "c", "d\n"}, {5, 2, 2}},
      {"long line whole", std::string(300, 'x') + "\r\ny", {std::string(300, 'x'), "y"}, {302, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir dir;
    testkit::WriteFile(dir / "BOOK", row.bytes);
    Split split = SplitBook(dir / "BOOK");
    EXPECT_EQ(split.lines, row.lines);
    EXPECT_EQ(split.slots, row.slots);
    EXPECT_EQ(Heads(split.lines), ReaderLines(dir / "BOOK"));
  }
}

TEST(BookTextTest, AgreesWithTheLineReaderOnAnyBytes) {
  std::mt19937 random(5);
  const std::string pieces[] = {"\r", "\n", "\r\n", "a", "bc;d", " ", std::string(200, 'z'), "\x1A"};
  testkit::TempDir dir;
  for (int i = 0; i < 300; ++i) {
    std::string bytes;
    int count = static_cast<int>(random() % 30);
    // Ctrl-Z, the last piece, can be drawn in every third round only, since it ends the text and
    // hides the pieces after it.
    for (int p = 0; p < count; ++p) bytes += pieces[random() % (i % 3 == 0 ? 8 : 7)];
    testkit::WriteFile(dir / "BOOK", bytes);
    ASSERT_EQ(Heads(SplitBook(dir / "BOOK").lines), ReaderLines(dir / "BOOK")) << testkit::Printable(bytes);
  }
}

}  // namespace
