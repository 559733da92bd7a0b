// bookord run as a user runs it, on books in a scratch directory.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "addrbook/address_entry.h"
#include "addrbook/sort_engine.h"
#include "addrbook/sort_key.h"
#include "addrbook/test_runs.h"
#include "testkit/started_program.h"
#include "testkit/testkit.h"

namespace {

using testkit::Case;

// Ends every line with CR LF, the last one included, which is the form in which bookord writes a
// short line back whatever its line end was before.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Nine entries count here: the blank lines drop out and everything behind the \x1A is ignored. A
// hex escape takes in every hex digit that follows it, so the name after \x1A must not begin with
// a digit or a letter from A to F; the H of "Hidden" ends the escape.
const std::string kMixedBook =
    "Smith ; 1,1\r\nmary smith (home);2,2\r\nJohn Smith;3,3;;;\r\n\r\nvan Dyke;4,4\r\n"
    "Bob);5,5\r\n   \t\r\nCarl Adams;6,6;a;b;c;d\r\nEve DYKE [work);7,7\r\nzoe abbot;8,8\r\n"
    "Al Smith;9,9\x1AHidden Entry;10,10\r\n";

TEST(BookordTest, Cases) {
  const Case cases[] = {
      {.name = "no argument",
       .expected_stdout = "Syntax: BOOKORD [address book path]\r\n",
       .expected_stderr = "",
       .expected_exit_code = 1},
      {.name = "missing book, path upper-cased",
       .arguments = {"no/such.db"},
       .expected_stdout = "Error opening NO/SUCH.DB\r\n",
       .expected_stderr = "bookord: no/such.db: No such file or directory\n",
       .expected_exit_code = 1},
      {.name = "a long path is used whole",
       .files = {{std::string(120, 'd') + "/" + std::string(90, 'b'), "B;1,1\r\nA A;2,2\r\n"}},
       .arguments = {std::string(120, 'd') + "/" + std::string(90, 'b')},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{std::string(120, 'd') + "/" + std::string(90, 'b'), "A A;2,2;;;\r\nB;1,1;;;\r\n"}},
       .exact_tree = true},
      {.name = "a long missing path is shown whole",
       .arguments = {std::string(90, 'b')},
       .expected_stdout = "Error opening " + std::string(90, 'B') + "\r\n",
       .expected_stderr = "bookord: " + std::string(90, 'b') + ": No such file or directory\n",
       .expected_exit_code = 1},
      // Only a-z are upper-cased in the message: the bytes of a UTF-8 name stay.
      {.name = "missing book with a UTF-8 name",
       .arguments = {"m\xC3\xA4rz/b\xC3\xB6ok.db"},
       .expected_stdout = "Error opening M\xC3\xA4RZ/B\xC3\xB6OK.DB\r\n",
       .expected_stderr = "bookord: m\xC3\xA4rz/b\xC3\xB6ok.db: No such file or directory\n",
       .expected_exit_code = 1},
      {.name = "a name is shown safely",
       .arguments = {"a\x1B[2Jb\xFF"},
       .expected_stdout = "Error opening A\x1B[2JB\xFF\r\n",
       .expected_stderr = "bookord: a\\x1B[2Jb\\xFF: No such file or directory\n",
       .expected_exit_code = 1},
      {.name = "empty book",
       .files = {{"ADDRBOOK.DB", ""}},
       .arguments = {"ADDRBOOK.DB"},
       .expected_stdout = "Less than 2 entries to sort\r\n",
       .expected_stderr = "bookord: ADDRBOOK.DB: fewer than 2 entries to sort\n",
       .expected_exit_code = 1,
       .expected_files = {{"ADDRBOOK.DB", ""}},
       .exact_tree = true},
      {.name = "one entry among blank lines",
       .files = {{"ADDRBOOK.DB", "\r\n  \r\nSmith ; 1,1\r\n\t\r\n\x1AZed;2,2\r\n"}},
       .arguments = {"ADDRBOOK.DB"},
       .expected_stdout = "Less than 2 entries to sort\r\n",
       .expected_stderr = "bookord: ADDRBOOK.DB: fewer than 2 entries to sort\n",
       .expected_exit_code = 1,
       .expected_files = {{"ADDRBOOK.DB", "\r\n  \r\nSmith ; 1,1\r\n\t\r\n\x1AZed;2,2\r\n"}},
       .exact_tree = true},
      {.name = "by surname, lower-case path finds the book",
       .files = {{"addrbook.db", "Ann Zed;2,2;;;\r\nZed Abel;1,1;;;\r\n"}},
       .arguments = {"addrbook.db"},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"addrbook.db", "Zed Abel;1,1;;;\r\nAnn Zed;2,2;;;\r\n"}},
       .exact_tree = true},
      {.name = "the book as typed is sorted, others are left",
       .files = {{"d\xC3\xA0/book.db", "B;1,1\r\nA A;2,2\r\n"}, {"d\xC3\xA0/BOOK.DB", "Y;1,1\r\nX X;2,2\r\n"}},
       .arguments = {"d\xC3\xA0/book.db"},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"d\xC3\xA0/book.db", "A A;2,2;;;\r\nB;1,1;;;\r\n"},
                          {"d\xC3\xA0/BOOK.DB", "Y;1,1\r\nX X;2,2\r\n"}},
       .exact_tree = true},
      {.name = "equal keys follow the pivot sequence",
       .files = {{"BOOK.DB", "mary smith (home);1,1\r\nJohn Smith;2,2\r\n"}},
       .arguments = {"book.db"},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"BOOK.DB", "John Smith;2,2;;;\r\nmary smith (home);1,1;;;\r\n"}},
       .exact_tree = true},
      // Blank lines go, fields are normalised, a Ctrl-Z ends the book (what
      // stands from it on is kept after the sorted entries), brackets and case
      // do not count, an empty key comes first.
      {.name = "mixed book",
       .files = {{"ADDRBOOK.DB", kMixedBook}},
       .arguments = {"ADDRBOOK.DB"},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"ADDRBOOK.DB", Lines({"Bob);5,5;;;", "zoe abbot;8,8;;;", "Carl Adams;6,6;a;b;c",
                                                 "van Dyke;4,4;;;", "Eve DYKE [work);7,7;;;",
                                                 "Al Smith;9,9;;;", "Smith;1,1;;;",
                                                 "mary smith (home);2,2;;;", "John Smith;3,3;;;"}) +
                                              "\x1AHidden Entry;10,10\r\n"}},
       .exact_tree = true},
      {.name = "what follows a Ctrl-Z stays byte for byte, also a long line and a lone CR",
       .files = {{"ADDRBOOK.DB", "Zed;1\r\nAl Able;2\x1A\x1A\r\nEve Dyke;3\rBo Cy;4\r\n" + std::string(300, 'x') +
                                     "\x1A"}},
       .arguments = {"ADDRBOOK.DB"},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"ADDRBOOK.DB", "Al Able;2;;;\r\nZed;1;;;\r\n\x1A\x1A\r\nEve Dyke;3\rBo Cy;4\r\n" +
                                              std::string(300, 'x') + "\x1A"}},
       .exact_tree = true},
      {.name = "Ctrl-Z bytes that only end the text are not written back",
       .files = {{"ADDRBOOK.DB", "Zed;1\r\nAl Able;2\r\n\x1A\x1A\x1A"}},
       .arguments = {"ADDRBOOK.DB"},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"ADDRBOOK.DB", "Al Able;2;;;\r\nZed;1;;;\r\n"}},
       .exact_tree = true},
      // A line of more than 255 characters sorts by the entry of its first
      // 255 and is written back as it was, also behind a run of blanks.
      {.name = "long lines kept whole, last line without line end",
       .files = {{"ADDRBOOK.DB", "Zed ;" + std::string(300, 'x') + " \r\n" + std::string(100000, ' ') +
                                     "Lost Entry;3,3\r\nAl Able;1,1"}},
       .arguments = {"ADDRBOOK.DB"},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"ADDRBOOK.DB", std::string(100000, ' ') + "Lost Entry;3,3\r\nAl Able;1,1;;;\r\nZed ;" +
                                              std::string(300, 'x') + " \r\n"}},
       .exact_tree = true},
      // A line that only the plain form's separators make longer is kept
      // aside; others are rewritten where they stood.
      {.name = "plain forms longer and shorter than the line",
       .files = {{"ADDRBOOK.DB", "b\r\n c ; 1 ;;;;x\r\na;1\r\n"}},
       .arguments = {"ADDRBOOK.DB"},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"ADDRBOOK.DB", "a;1;;;\r\nb;;;;\r\nc;1;;;\r\n"}},
       .exact_tree = true},
      {.name = "a book with LF line ends",
       .files = {{"ADDRBOOK.DB", "Zed;1,1\nAl Able;2,2\nBo Cy;3\r3\n\x1AHidden;4\r\n"}},
       .arguments = {"ADDRBOOK.DB"},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"ADDRBOOK.DB", "Al Able;2,2;;;\r\nBo Cy;3\r3;;;\r\nZed;1,1;;;\r\n\x1AHidden;4\r\n"}},
       .exact_tree = true},
      // One CR LF in the first block makes a DOS book: its lone LFs are characters.
      {.name = "a LF in the first line of a CR LF book",
       .files = {{"ADDRBOOK.DB", "Ann Zed;2\nBob Abel;1\r\nCid Moe;3\r\n"}},
       .arguments = {"ADDRBOOK.DB"},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"ADDRBOOK.DB", "Cid Moe;3;;;\r\nAnn Zed;2\nBob Abel;1;;\r\n"}},
       .exact_tree = true},
      {.name = "the same book with LF line ends",
       .files = {{"ADDRBOOK.DB", "Ann Zed;2\nBob Abel;1\nCid Moe;3\n"}},
       .arguments = {"ADDRBOOK.DB"},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"ADDRBOOK.DB", "Bob Abel;1;;;\r\nCid Moe;3;;;\r\nAnn Zed;2;;;\r\n"}},
       .exact_tree = true},
  };
  for (const Case& test_case : cases) testkit::RunCase(BOOKORD_BIN, test_case);
}

// Makes a book whose lines are already in plain form, so that sorting moves them but changes none;
// tests that compare whole lines rely on this. Entry 1 is "Person 1 Name563;1,1;a comment;;", as
// 7919 % 613 is 563.
std::string NumberedBook(int entries) {
  std::string book;
  for (int i = 0; i < entries; ++i) {
    // Since 613 is prime, 613 entries in a row all have different surnames, and after that the
    // surnames repeat: 70000 entries give 114 or 115 for each. The number i keeps every line
    // unique. The product must fit an int, which holds up to about 271,000 entries.
    book += "Person " + std::to_string(i) + " Name" + std::to_string((i * 7919) % 613) + ";" +
            std::to_string(i) + ",1;a comment;;\r\n";
  }
  return book;
}

TEST(BookordTest, AFailedWriteLeavesTheBookAsItWas) {
  const std::string book = NumberedBook(300);
  ASSERT_GT(book.size(), 4096u);
  testkit::RunCase(BOOKORD_BIN, {.name = "file-size limit",
                                 .files = {{"ADDRBOOK.DB", book}},
                                 .arguments = {"ADDRBOOK.DB"},
                                 .expected_stdout = "Error writing ADDRBOOK.DB\r\n",
                                 .expected_stderr = "bookord: ADDRBOOK.DB: No space left on device\n",
                                 .expected_exit_code = 1,
                                 .expected_files = {{"ADDRBOOK.DB", book}},
                                 .exact_tree = true,  // no temporary file left
                                 .file_size_limit = 4096});
}

TEST(BookordTest, AReadOnlyBookCannotBeCreatedAnew) {
  testkit::TempDir dir;
  const std::string book = "B;1,1\r\nA A;2,2\r\n";
  testkit::WriteFile(dir / "ADDRBOOK.DB", book);
  testkit::MakeReadOnly(dir / "ADDRBOOK.DB");
  testkit::RunResult result = testkit::Run(BOOKORD_BIN, {"addrbook.db"}, {.working_directory = dir.path()});
  EXPECT_EQ(result.stdout_bytes, "Error creating ADDRBOOK.DB\r\n");
  EXPECT_EQ(result.stderr_bytes, "bookord: addrbook.db: Permission denied\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(testkit::ReadTree(dir.path()), (std::map<std::string, std::string>{{"ADDRBOOK.DB", book}}));
}

// Makes two books comparable without regard to order. Duplicates are kept, so an entry that was
// lost or written twice shows up. An empty text gives no lines.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    // Every line, the last one too, must end in CR LF: the next line is taken to start two
    // characters after the place found here.
    std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(BookordTest, ABookBehindASymbolicLinkIsSortedWhereItIs) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "books/real.db", "B;1,1\r\nA A;2,2\r\n");
  // A relative link target is resolved from the folder that holds the link, so it leads to the
  // book in the scratch directory wherever the test itself runs.
  ASSERT_EQ(symlink("books/real.db", (dir / "ADDRBOOK.DB").c_str()), 0);
  testkit::RunResult result = testkit::Run(BOOKORD_BIN, {"ADDRBOOK.DB"}, {.working_directory = dir.path()});
  EXPECT_EQ(result.stdout_bytes, "Done.\r\n");
  // The sorted text must be in the real file. The link is not part of the expected tree and is
  // checked separately below.
  EXPECT_EQ(testkit::ReadTree(dir.path()), (std::map<std::string, std::string>{
                                               {"books/real.db", "A A;2,2;;;\r\nB;1,1;;;\r\n"}}));
  // lstat describes the link itself. stat would follow it to the book, and a link replaced by a
  // regular file could not be told from one that is still there.
  struct stat st;
  ASSERT_EQ(lstat((dir / "ADDRBOOK.DB").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// The order that the sort gives entries compared through SortKey of their
// parsed names directly, each record the number of an entry.
std::string PlainSortedBook(const std::string& book) {
  // The records sorted below are indexes into this vector, so it must be complete before the sort
  // starts and stay unchanged until the last entry is formatted.
  std::vector<AddressEntry> entries;
  std::size_t start = 0;
  while (start < book.size()) {
    std::size_t end = book.find("\r\n", start);
    // Every line is taken as an entry, with no special treatment of blank lines, a Ctrl-Z or
    // overlong lines, so this suits only books such as those of NumberedBook.
    entries.push_back(ParseEntry(book.substr(start, end - start)));
    start = end + 2;
  }
  // A new engine starts its pivots from seed 0. The order of equal keys depends on the pivots and
  // on the order of loading, so a reused engine, whose sequence goes on from the last sort, could
  // give another order.
  SortEngine<std::uint32_t> engine;
  std::string sorted;
  // The status is not looked at: if loading fails, the store step is not called and the result is
  // an empty string, which matches no sorted book.
  engine.SortRecords(
      static_cast<std::uint32_t>(entries.size()),
      [&] {
        for (std::uint32_t i = 0; i < entries.size(); ++i) engine.PutRecord(i);
        return true;
      },
      [&](std::uint32_t a, std::uint32_t b) { return SortKey(entries[a].name.view()) < SortKey(entries[b].name.view()); },
      [&] {
        std::uint32_t i;
        while (engine.GetRecord(&i)) sorted += FormatEntry(entries[i]) + "\r\n";
      });
  return sorted;
}

// Wherever a termination lands, the book is the old one or the sorted one,
// and no temporary file stays.
TEST(BookordTest, AnInterruptedRunLeavesTheOldBookOrTheSortedOne) {
  const std::string book = NumberedBook(70000);
  const std::string sorted = PlainSortedBook(book);
  const auto run_time = addrbook_test::RunTime(BOOKORD_BIN, {"ADDRBOOK.DB"}, {{"ADDRBOOK.DB", book}});
  // Terminations spread over a whole run; the outcome is checked, not when
  // they land.
  constexpr int kTries = 12;
  for (int k = 0; k < kTries; ++k) {
    SCOPED_TRACE(k);
    testkit::TempDir dir;
    testkit::WriteFile(dir / "ADDRBOOK.DB", book);
    testkit::StartedProgram child(BOOKORD_BIN, {"ADDRBOOK.DB"}, {.working_directory = dir.path()});
    usleep(static_cast<useconds_t>(run_time.count() * k / kTries));
    child.Signal(SIGTERM);
    child.Wait();
    addrbook_test::DropJournalOf(dir.path());  // from a signal before the run's handler was in place
    auto files = testkit::ReadTree(dir.path());
    ASSERT_EQ(files.size(), 1u) << "a temporary file was left";
    EXPECT_TRUE(files["ADDRBOOK.DB"] == book || files["ADDRBOOK.DB"] == sorted) << "the book was damaged";
  }
}

// 70000 is more than a 16-bit count can hold, so an index or counter of that width would lose or
// mix up entries.
TEST(BookordTest, ABookOfMoreThan65535EntriesIsSortedWhole) {
  const int kEntries = 70000;
  const std::string book = NumberedBook(kEntries);
  testkit::TempDir dir;
  testkit::WriteFile(dir / "ADDRBOOK.DB", book);
  testkit::RunResult result = testkit::Run(BOOKORD_BIN, {"ADDRBOOK.DB"}, {.working_directory = dir.path()});
  EXPECT_EQ(result.stdout_bytes, "Done.\r\n");
  EXPECT_EQ(result.exit_code, 0);
  // A missing book becomes an empty text, which then fails the count of lines below.
  std::string sorted = testkit::ReadFile(dir / "ADDRBOOK.DB").value_or("");
  EXPECT_EQ(std::count(sorted.begin(), sorted.end(), '\n'), kEntries);
  // Every entry is there once, in the order of the plain sort.
  EXPECT_TRUE(SortedLines(sorted) == SortedLines(book)) << "entries were lost or changed";
  // The check before this one ignores order, so a failure here alone means that entries are all
  // present but misplaced. With over a hundred entries to a surname, it also covers the order
  // among equal keys.
  EXPECT_TRUE(sorted == PlainSortedBook(book)) << "the order differs from the plain sort";
}

// A grown book: few surnames, so long runs of equal keys, in every case and
// with bracketed tails; surnames that share their first 16 letters or are
// longer than 40; lines to be tidied, some longer than they stand, blank
// lines and a line of more than 255 characters.
std::string GrownBook(int entries) {
  static const char* const kFirst[] = {"Ann", "bob", "", "Mary Jo", "  Eve", "Zed"};
  static const std::string kLast[] = {"Smith", "SMITH", "smith (home)", "Smith [work)", "Abercrombie-Fitzgerald",
                                      "Abercrombie-Fitzgerald-Jones", "abercrombie-fitzgeraldz", "Abercrombie-Fitz",
                                      "x)", "van Dyke", "M\x81ller", std::string(45, 'q')};
  std::mt19937 random(1234);
  std::string book;
  for (int i = 0; i < entries; ++i) {
    std::string line = kFirst[random() % 6];
    line += " " + kLast[random() % 12];
    switch (random() % 8) {
      case 0: line += " ; " + std::to_string(i) + " ,1"; break;          // tidied, grows
      case 1: line += ";" + std::to_string(i) + ",1;a   ;;;"; break;     // tidied, shrinks
      case 2: line += ";" + std::to_string(i) + ";" + std::string(260, 'c'); break;  // kept as it is
      default: line += ";" + std::to_string(i) + ",2;comment;;"; break;
    }
    book += line + (random() % 16 == 0 ? "\r\n\r\n" : "\r\n");
  }
  return book;
}

std::uint64_t Fnv1a(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// The sorted book, as it has come out since the order of equal keys was
// settled, held as its size and a digest.
TEST(BookordTest, AGrownBookComesOutInItsSettledOrder) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "ADDRBOOK.DB", GrownBook(40000));
  testkit::RunResult result = testkit::Run(BOOKORD_BIN, {"ADDRBOOK.DB"}, {.working_directory = dir.path()});
  EXPECT_EQ(result.stdout_bytes, "Done.\r\n");
  std::string sorted = testkit::ReadFile(dir / "ADDRBOOK.DB").value_or("");
  EXPECT_EQ(sorted.size(), 2716190u);
  EXPECT_EQ(Fnv1a(sorted), 0x913841bd84988b72ull);
}

}  // namespace

namespace {

// Wherever a kill lands (through the fault seam, just before the Nth call of
// an operation), the book is the old one or the sorted one, and no temporary
// file stays.
TEST(BookordTest, AKillAtAnyPointLeavesNoTemporaryFile) {
  const std::string book = NumberedBook(70000);  // a few writes of the new book
  testkit::TempDir sorted_dir;
  testkit::WriteFile(sorted_dir / "ADDRBOOK.DB", book);
  testkit::Run(BOOKORD_BIN, {"ADDRBOOK.DB"}, {.working_directory = sorted_dir.path()});
  const std::string sorted = testkit::ReadFile(sorted_dir / "ADDRBOOK.DB").value_or("");
  ASSERT_NE(sorted, book);
  for (const char* point : {"lock:1:kill", "read:1:kill", "create:1:kill", "write:1:kill", "write:3:kill",
                            "fsync:1:kill", "link:1:kill", "fsync:2:kill"}) {
    SCOPED_TRACE(point);
    testkit::TempDir dir;
    testkit::WriteFile(dir / "ADDRBOOK.DB", book);
    testkit::RunResult result = testkit::Run(BOOKORD_BIN, {"ADDRBOOK.DB"},
                                             {.working_directory = dir.path(), .environment = {{"TELVO_FAULT", point}}});
    addrbook_test::DropJournalOf(dir.path());
    auto files = testkit::ReadTree(dir.path());
    ASSERT_EQ(files.size(), 1u) << "a temporary file was left";
    if (result.signal == SIGKILL) {
      EXPECT_TRUE(files["ADDRBOOK.DB"] == book || files["ADDRBOOK.DB"] == sorted);
    } else {
      // The run made fewer such calls than that.
      EXPECT_EQ(result.stdout_bytes, "Done.\r\n");
      EXPECT_TRUE(files["ADDRBOOK.DB"] == sorted);
    }
  }
}

// The one instant left: between linking the new book in under a hidden name
// and renaming it over the old one. The old book stays, and the hidden file
// is the whole sorted book.
TEST(BookordTest, AKillJustBeforeTheRenameLeavesTheOldBook) {
  const std::string book = NumberedBook(3000);
  testkit::TempDir dir;
  testkit::WriteFile(dir / "ADDRBOOK.DB", book);
  testkit::RunResult result = testkit::Run(BOOKORD_BIN, {"ADDRBOOK.DB"},
                                           {.working_directory = dir.path(), .environment = {{"TELVO_FAULT", "rename:1:kill"}}});
  EXPECT_EQ(result.signal, SIGKILL);
  addrbook_test::DropJournalOf(dir.path());
  auto files = testkit::ReadTree(dir.path());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(files["ADDRBOOK.DB"] == book);
  files.erase("ADDRBOOK.DB");
  EXPECT_EQ(files.begin()->first.rfind(".ADDRBOOK.DB.", 0), 0u);
  EXPECT_TRUE(files.begin()->second == PlainSortedBook(book));
}

// Failed calls at every step of the replacement leave the old book, and
// nothing else.
TEST(BookordTest, AFailureAtAnyStepLeavesTheBookAsItWas) {
  const std::string book = NumberedBook(70000);
  const struct {
    const char* fault;
    const char* message;
    const char* reason;
  } rows[] = {
      {"create:1", "Error creating ADDRBOOK.DB\r\n", "No space left on device"},
      {"write:2", "Error writing ADDRBOOK.DB\r\n", "No space left on device"},
      {"write:1:short", "Error writing ADDRBOOK.DB\r\n", "No space left on device"},
      {"fsync:1:eio", "Error writing ADDRBOOK.DB\r\n", "Input/output error"},
      {"link:1", "Error writing ADDRBOOK.DB\r\n", "No space left on device"},
      {"rename:1", "Error writing ADDRBOOK.DB\r\n", "No space left on device"},
      {"read:1:eio", "Error reading ADDRBOOK.DB\r\n", "Input/output error"},
  };
  for (const auto& row : rows) {
    testkit::RunCase(BOOKORD_BIN, {.name = row.fault,
                                   .files = {{"ADDRBOOK.DB", book}},
                                   .arguments = {"ADDRBOOK.DB"},
                                   .environment = {{"TELVO_FAULT", row.fault}},
                                   .expected_stdout = row.message,
                                   .expected_stderr = std::string("bookord: ADDRBOOK.DB: ") + row.reason + "\n",
                                   .expected_exit_code = 1,
                                   .expected_files = {{"ADDRBOOK.DB", book}},
                                   .exact_tree = true});
  }
}

// A full device or a pipe whose reader has gone: the work is done, exit 1.
TEST(BookordTest, UnwritableStandardOutputIsAFailure) {
  for (bool pipe : {false, true}) {
    testkit::TempDir dir;
    testkit::WriteFile(dir / "ADDRBOOK.DB", "B;1,1\r\nA A;2,2\r\n");
    testkit::ExpectUnwritableStandardOutputFails("bookord", BOOKORD_BIN, {"ADDRBOOK.DB"}, dir.path(), pipe);
    EXPECT_EQ(testkit::ReadFile(dir / "ADDRBOOK.DB"), "A A;2,2;;;\r\nB;1,1;;;\r\n");  // the work was done
  }
}

// Another program that adds to the book without its lock while bookord runs
// never loses what it added: bookord either read it or leaves the book as
// it found it.
TEST(BookordTest, ABookThatGrowsMeanwhileKeepsWhatWasAdded) {
  const std::string book = NumberedBook(70000);
  const std::string added = "Zz Late;9,9;;;\r\n";
  const auto run_time = addrbook_test::RunTime(BOOKORD_BIN, {"ADDRBOOK.DB"}, {{"ADDRBOOK.DB", book}});
  constexpr int kTries = 8;
  for (int k = 0; k < kTries; ++k) {
    SCOPED_TRACE(k);
    testkit::TempDir dir;
    testkit::WriteFile(dir / "ADDRBOOK.DB", book);
    testkit::StartedProgram child(BOOKORD_BIN, {"ADDRBOOK.DB"}, {.working_directory = dir.path()});
    usleep(static_cast<useconds_t>(run_time.count() * k / kTries));
    child.Signal(SIGSTOP);
    int fd = open((dir / "ADDRBOOK.DB").c_str(), O_WRONLY | O_APPEND);
    ASSERT_EQ(write(fd, added.data(), added.size()), static_cast<ssize_t>(added.size()));
    close(fd);
    child.Signal(SIGCONT);
    int status = child.Wait();
    std::string after = testkit::ReadFile(dir / "ADDRBOOK.DB").value_or("");
    EXPECT_NE(after.find(added), std::string::npos) << "the added entry was lost";
    if (WEXITSTATUS(status) == 1) {
      EXPECT_EQ(after, book + added);
    }
    EXPECT_EQ(testkit::ReadTree(dir.path()).size(), 1u);
  }
}

// A book cut short by another program while bookord runs: bookord never
// dies of it, and either sorted the shorter book or leaves it as it was cut.
TEST(BookordTest, ABookCutShortMeanwhileIsLeftAsItWasCut) {
  const std::string book = NumberedBook(70000);
  const std::string kept = book.substr(0, book.find("\r\n", 4096) + 2);
  // What an undisturbed run makes of each.
  auto sorted = [](const std::string& text) {
    testkit::TempDir dir;
    testkit::WriteFile(dir / "ADDRBOOK.DB", text);
    testkit::Run(BOOKORD_BIN, {"ADDRBOOK.DB"}, {.working_directory = dir.path()});
    return testkit::ReadFile(dir / "ADDRBOOK.DB").value_or("");
  };
  const std::string kept_sorted = sorted(kept);
  const std::string whole_sorted_cut = sorted(book).substr(0, kept.size());
  const auto run_time = addrbook_test::RunTime(BOOKORD_BIN, {"ADDRBOOK.DB"}, {{"ADDRBOOK.DB", book}});
  constexpr int kTries = 8;
  for (int k = 0; k < kTries; ++k) {
    SCOPED_TRACE(k);
    testkit::TempDir dir;
    testkit::WriteFile(dir / "ADDRBOOK.DB", book);
    testkit::StartedProgram child(BOOKORD_BIN, {"ADDRBOOK.DB"}, {.working_directory = dir.path()});
    usleep(static_cast<useconds_t>(run_time.count() * k / kTries));
    child.Signal(SIGSTOP);
    ASSERT_EQ(truncate((dir / "ADDRBOOK.DB").c_str(), static_cast<off_t>(kept.size())), 0);
    child.Signal(SIGCONT);
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    std::string after = testkit::ReadFile(dir / "ADDRBOOK.DB").value_or("");
    if (WEXITSTATUS(status) == 1) {
      EXPECT_EQ(after, kept);
    } else {
      // The cut book was read and sorted, or the whole one was sorted before the cut.
      EXPECT_TRUE(after == kept_sorted || after == whole_sorted_cut) << "neither the cut book nor the whole one sorted";
    }
    EXPECT_EQ(testkit::ReadTree(dir.path()).size(), 1u);
  }
}

// The book changes after it was read, while the sorted one is made (the run
// stops itself just before its first sync; the test changes the book and
// lets it go on): the book is left as the other program made it, with the
// DOS message and a line on standard error that says what happened.
TEST(BookordTest, ABookChangedDuringTheSortIsLeftAndTheReasonSaid) {
  const std::string book = "B;1,1\r\nA A;2,2\r\n";
  const struct {
    const char* name;
    std::string change;  // shell commands run in the folder while bookord waits
    std::string after;   // the book afterwards
  } rows[] = {
      {"an entry added", "printf 'C;3\\r\\n' >>ADDRBOOK.DB", book + "C;3\r\n"},
      {"rewritten, same size", "printf 'X;1,1\\r\\nY Y;2,2\\r\\n' >ADDRBOOK.DB", "X;1,1\r\nY Y;2,2\r\n"},
      {"replaced by another file", "printf 'N;1\\r\\nM M;2\\r\\n' >new && mv new ADDRBOOK.DB", "N;1\r\nM M;2\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir dir;
    testkit::WriteFile(dir / "ADDRBOOK.DB", book);
    const std::string script =
        "TELVO_FAULT=fsync:1:stop \"$BOOKORD\" ADDRBOOK.DB & pid=$!\n"
        "while [ \"$(cut -d' ' -f3 /proc/$pid/stat)\" != T ]; do sleep 0.01; done\n" +
        row.change + "\nkill -CONT $pid\nwait $pid\n";
    testkit::RunResult result = testkit::Run(
        "/bin/sh", {"-c", script}, {.working_directory = dir.path(), .environment = {{"BOOKORD", BOOKORD_BIN}}});
    EXPECT_EQ(result.stdout_bytes, "Out of memory for sort\r\n");
    EXPECT_EQ(result.stderr_bytes, "bookord: ADDRBOOK.DB: changed by another program during the sort; left as it was\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(testkit::ReadTree(dir.path()), (std::map<std::string, std::string>{{"ADDRBOOK.DB", row.after}}));
  }
}

// Something that is not a regular file is no book: the open error, and one
// line on standard error that says what it is not. A FIFO does not hold the
// run waiting for a writer, a device is not read for ever.
TEST(BookordTest, WhatIsNotARegularFileIsNoBook) {
  const struct {
    const char* name;
    std::string setup;  // shell commands that make BOOK in the folder
    std::string path;   // as typed
    std::string shown;  // in the DOS message
    std::string named;  // on standard error
  } rows[] = {
      {"a FIFO", "mkfifo BOOK", "book", "BOOK", "book"},
      {"a link to a FIFO", "mkfifo fifo && ln -s fifo BOOK", "BOOK", "BOOK", "BOOK"},
      {"a folder", "mkdir BOOK", "BOOK", "BOOK", "BOOK"},
      {"a device that never ends", "", "/dev/zero", "/DEV/ZERO", "/dev/zero"},
      {"an empty device", "", "/dev/null", "/DEV/NULL", "/dev/null"},
      {"a FIFO whose name holds an escape", "mkfifo 'b\x1B[2Jk'", "'b\x1B[2Jk'", "B\x1B[2JK", "b\\x1B[2Jk"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir dir;
    testkit::RunResult result =
        testkit::Run("/bin/sh", {"-c", row.setup + (row.setup.empty() ? "" : " && ") + "exec \"$BOOKORD\" " + row.path},
                     {.working_directory = dir.path(), .environment = {{"BOOKORD", BOOKORD_BIN}}, .timeout_seconds = 20});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.stdout_bytes, "Error opening " + row.shown + "\r\n");
    EXPECT_EQ(result.stderr_bytes, "bookord: " + row.named + ": not a regular file\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(testkit::ReadTree(dir.path()), (std::map<std::string, std::string>{}));
  }
}

// The effective user counts, as it decides whether files may be given to another owner.
bool RunningAsRoot() { return geteuid() == 0; }

TEST(BookordTest, TheSortedBookKeepsItsOwner) {
  if (!RunningAsRoot()) GTEST_SKIP() << "giving the book another owner needs root";
  testkit::TempDir dir;
  testkit::WriteFile(dir / "ADDRBOOK.DB", "B;1,1\r\nA A;2,2\r\n");
  // The new owner differs from the user running the program, so a replacement that just kept its
  // creator's ownership would be noticed.
  ASSERT_EQ(chown((dir / "ADDRBOOK.DB").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod((dir / "ADDRBOOK.DB").c_str(), 0640), 0);
  testkit::RunResult result = testkit::Run(BOOKORD_BIN, {"ADDRBOOK.DB"}, {.working_directory = dir.path()});
  EXPECT_EQ(result.stdout_bytes, "Done.\r\n");
  struct stat st;
  ASSERT_EQ(stat((dir / "ADDRBOOK.DB").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  // The mask removes the file type and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(testkit::ReadFile(dir / "ADDRBOOK.DB"), "A A;2,2;;;\r\nB;1,1;;;\r\n");
}

// As another user: a book that belongs to someone else is not replaced,
// though its folder may be written; nor is the user's own book in a folder
// the user may not write, when the user has no state folder of its own to
// keep its old contents in while it is rewritten in place (the state folder
// here is root's). Both are left as they are.
TEST(BookordTest, ABookThatMayNotBeReplacedIsLeftAlone) {
  if (!RunningAsRoot() || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "running bookord as another user needs root and setpriv";
  }
  const struct {
    const char* name;
    uid_t book_owner;
    mode_t folder_mode;
  } rows[] = {{"someone else's book, folder writable", 65534, 0777}, {"own book, folder not writable", 65533, 0755}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir dir;
    const std::string book = "B;1,1\r\nA A;2,2\r\n";
    testkit::WriteFile(dir / "ADDRBOOK.DB", book);
    ASSERT_EQ(chown((dir / "ADDRBOOK.DB").c_str(), row.book_owner, row.book_owner), 0);
    ASSERT_EQ(chmod((dir / "ADDRBOOK.DB").c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), row.folder_mode), 0);
    testkit::RunResult result = testkit::Run(
        "/usr/bin/setpriv", {"--reuid=65533", "--regid=65533", "--clear-groups", BOOKORD_BIN, "ADDRBOOK.DB"},
        {.working_directory = dir.path()});
    EXPECT_EQ(result.stdout_bytes, "Error creating ADDRBOOK.DB\r\n");
    EXPECT_EQ(result.stderr_bytes, "bookord: ADDRBOOK.DB: Permission denied\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(testkit::ReadTree(dir.path()), (std::map<std::string, std::string>{{"ADDRBOOK.DB", book}}));
    struct stat st;
    ASSERT_EQ(stat((dir / "ADDRBOOK.DB").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, row.book_owner);
  }
}

}  // namespace

namespace {

// The names in `directory` and below that start with a dot: what a
// replacement may leave behind.
std::vector<std::string> Hidden(const std::string& directory) {
  std::vector<std::string> hidden;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (entry.path().filename().string().front() == '.') hidden.push_back(entry.path().string());
  }
  return hidden;
}

}  // namespace

// The book as the target of its replacement, {plain, link, dangling link,
// read-only} x {commit, a failed rename, a kill at the rename}: the book is
// the old or the sorted one, a link stays a link, nothing hidden is left
// (after a kill, once the next run has looked).
TEST(BookordTest, TheBookAsAReplacementTarget) {
  const std::string book = "B;1,1\r\nA A;2,2\r\n";
  const std::string sorted = "A A;2,2;;;\r\nB;1,1;;;\r\n";
  enum class Target { kPlain, kLink, kDangling, kReadOnly };
  const struct {
    const char* fault;
    const char* message;
  } events[] = {{"", "Done.\r\n"}, {"rename:1", "Error writing ADDRBOOK.DB\r\n"}, {"rename:1:kill", ""}};
  for (Target target : {Target::kPlain, Target::kLink, Target::kDangling, Target::kReadOnly}) {
    for (const auto& event : events) {
      SCOPED_TRACE(std::to_string(static_cast<int>(target)) + " " + event.fault);
      testkit::TempDir dir;
      ASSERT_EQ(mkdir((dir / "data").c_str(), 0755), 0);
      std::string where = dir / "ADDRBOOK.DB";
      if (target == Target::kLink || target == Target::kDangling) {
        where = dir / (target == Target::kLink ? "data/BOOK.DB" : "data/NONE.DB");
        ASSERT_EQ(symlink(where.c_str(), (dir / "ADDRBOOK.DB").c_str()), 0);
      }
      if (target != Target::kDangling) testkit::WriteFile(where, book);
      if (target == Target::kReadOnly) testkit::MakeReadOnly(where);
      testkit::RunResult run = testkit::Run(BOOKORD_BIN, {"ADDRBOOK.DB"},
                                            {.working_directory = dir.path(), .environment = {{"TELVO_FAULT", event.fault}}});
      std::optional<std::string> now = testkit::ReadFile(where);
      if (target == Target::kDangling) {
        EXPECT_EQ(run.stdout_bytes, "Error opening ADDRBOOK.DB\r\n");
        EXPECT_FALSE(now.has_value());
      } else if (target == Target::kReadOnly) {
        EXPECT_EQ(run.stdout_bytes, "Error creating ADDRBOOK.DB\r\n");
        EXPECT_EQ(now, book);
      } else if (std::string(event.fault).ends_with("kill")) {
        EXPECT_EQ(run.signal, SIGKILL);
        EXPECT_TRUE(now == book || now == sorted);
        testkit::RunResult next = testkit::Run(BOOKORD_BIN, {"ADDRBOOK.DB"}, {.working_directory = dir.path()});
        EXPECT_EQ(next.stdout_bytes, "Done.\r\n");
        EXPECT_EQ(next.stderr_bytes, "");
        EXPECT_EQ(testkit::ReadFile(where), sorted);
      } else {
        EXPECT_EQ(run.stdout_bytes, event.message);
        EXPECT_EQ(now, *event.fault == '\0' ? sorted : book);
      }
      EXPECT_EQ(Hidden(dir.path()), std::vector<std::string>{});
      struct stat st;
      ASSERT_EQ(lstat((dir / "ADDRBOOK.DB").c_str(), &st), 0);
      EXPECT_EQ(S_ISLNK(st.st_mode), target == Target::kLink || target == Target::kDangling);
    }
  }
}

// As another user (setpriv), the book theirs in a folder of root's that
// takes no new file: sorted in place (the same file), also when killed at
// any step and run again; nothing left behind.
TEST(BookordTest, ABookInAFolderTheUserMayNotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "a folder of root's and a book of another user's need root";
  const std::string book = "B;1,1\r\nA A;2,2\r\n";
  const std::string sorted = "A A;2,2;;;\r\nB;1,1;;;\r\n";
  testkit::TempDir dir;
  testkit::TempDir state;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chown(state.path().c_str(), 65534, 65534), 0);
  auto run = [&](const std::string& fault) {
    return testkit::RunAsNobody(BOOKORD_BIN, {"ADDRBOOK.DB"}, dir.path(), state.path(), fault);
  };
  auto lay = [&] {
    testkit::WriteFile(dir / "ADDRBOOK.DB", book);
    ASSERT_EQ(chown((dir / "ADDRBOOK.DB").c_str(), 65534, 65534), 0);
  };
  lay();
  struct stat before;
  ASSERT_EQ(stat((dir / "ADDRBOOK.DB").c_str(), &before), 0);
  testkit::RunResult whole = run("report");
  EXPECT_EQ(whole.stdout_bytes, "Done.\r\n");
  const std::uint64_t calls = testkit::FaultCallTotal(whole.stderr_bytes);
  EXPECT_EQ(testkit::ReadTree(dir.path()), (std::map<std::string, std::string>{{"ADDRBOOK.DB", sorted}}));
  struct stat after;
  ASSERT_EQ(stat((dir / "ADDRBOOK.DB").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  ASSERT_GT(calls, 10u);
  for (std::uint64_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE("killed at call " + std::to_string(n));
    lay();
    testkit::RunResult killed = run("any:" + std::to_string(n) + ":kill");
    EXPECT_EQ(killed.signal, SIGKILL);
    std::string left = testkit::ReadFile(dir / "ADDRBOOK.DB").value_or("");
    EXPECT_TRUE(left == book || left.size() >= book.size()) << testkit::Printable(left);
    testkit::RunResult next = run("");
    EXPECT_EQ(next.stdout_bytes, "Done.\r\n");
    EXPECT_EQ(next.stderr_bytes, "");
    EXPECT_EQ(testkit::ReadTree(dir.path()), (std::map<std::string, std::string>{{"ADDRBOOK.DB", sorted}}));
    EXPECT_EQ(testkit::ReadTree(state.path()), (std::map<std::string, std::string>{}));
  }
}
