// bookimp run as a user runs it, in a scratch directory.

#include <sys/mount.h>
#include <unistd.h>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <map>
#include <string>

#include "testkit/small_file_system.h"
#include "testkit/testkit.h"

namespace {

using testkit::Case;

// Must stay the same text as kHelp in bookimp.cpp, here with the CR LF that ends each console
// line.
const std::string kHelp =
    "BOOKIMP - Converts TAPCIS(tm) addressbook file to Telvo 1.0 format.\r\n"
    "Syntax: BOOKIMP<cr>\r\n"
    "BOOKIMP expects your TAPCIS \"USERID.CIS\" address book file to be in the\r\n"
    "current working directory.  The program creates a new \"ADDRBOOK.DB\" file\r\n"
    "in the same directory.\r\n";

// Blank and whitespace-only lines must give no entry, and spaces around a line or its comment must
// go. The last line starts with Ctrl-Z, which ends the text, so "Hidden" must not reach the book.
const std::string kTapcis =
    "Joe Smith 123,456\r\n"
    "\r\n"
    "  Joe Smith [123,456] | met at the show  \r\n"
    " \t \r\n"
    "Ann Lee >MAILHUB:555-123\r\n"
    "Note: Ann >MAILHUB:555-123\r\n"
    "Bob\r\n"
    "Cy Long 7,7|The quick brown fox jumps over the lazy dog and then runs far away into the deep "
    "dark woods tonight.\r\n"
    "Di Word 8,8|abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwx\r\n"
    "\x1AHidden 9,9\r\n";

// One line for each entry of kTapcis, in its order: name, address and three comment fields. A
// comment field holds up to 40 bytes and breaks at a space where it can: "The quick ... lazy" is
// 39 bytes and "dog ... deep" exactly 40. The 50 letters without a space are split 40 and 10.
const std::string kConverted =
    "Joe Smith;123,456;;;\r\n"
    "Joe Smith;[123,456];met at the show;;\r\n"
    "Ann Lee;>MAILHUB:555-123;;;\r\n"
    "Note: Ann >MAILHUB:555-;123;;;\r\n"
    "Bob;;;;\r\n"
    "Cy Long;7,7;The quick brown fox jumps over the lazy;dog and then runs far away into the deep;"
    "dark woods tonight.\r\n"
    "Di Word;8,8;abcdefghijklmnopqrstuvwxyzabcdefghijklmn;opqrstuvwx;\r\n";

// The start of `text` up to the end of its last whole line within `size`
// bytes.
std::string WholeLines(const std::string& text, std::size_t size) {
  // The text is cut to `size` before the search, so a CR LF that `size` splits does not count:
  // "ab\r\ncd\r\n" with size 7 gives "ab\r\n".
  std::size_t end = text.substr(0, size).rfind("\r\n");
  // Empty when not even the first line fits; otherwise the + 2 keeps the line end that was found.
  return end == std::string::npos ? "" : text.substr(0, end + 2);
}

// Each row is a run of its own with the files it names. Rows with an existing book check that its
// entries stay in front, and that a Ctrl-Z at its end is removed before anything is added, since
// text after it would not be read.
TEST(BookimpTest, Cases) {
  // Two rows rest on exact sizes. "Old;1,1;;;" is 10 bytes, so a limit of 11 has room for only one
  // byte of the CR LF that must end it, and the book has to stay at 10. In the row of cut names,
  // 39 letters and a two-byte character make 41 bytes, so the character goes whole, while 38 and
  // the same character make 40 and stay. 38 and a three-byte character are again 41.
  const Case cases[] = {
      {.name = "any argument shows the help",
       .files = {{"USERID.CIS", kTapcis}},
       .arguments = {"/?"},
       .expected_stdout = kHelp,
       .absent_files = {"ADDRBOOK.DB"},
       .exact_tree = true},
      {.name = "no TAPCIS book",
       .expected_stdout = "Error\r\n",
       .expected_stderr = "bookimp: USERID.CIS: No such file or directory\n",
       .expected_exit_code = 1,
       .absent_files = {"ADDRBOOK.DB"},
       .exact_tree = true},
      {.name = "new book",
       .files = {{"USERID.CIS", kTapcis}},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"ADDRBOOK.DB", kConverted}},
       .exact_tree = true},
      {.name = "file names in any case",
       .files = {{"userid.cis", "Joe Smith 123,456"}},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"ADDRBOOK.DB", "Joe Smith;123,456;;;\r\n"}},
       .exact_tree = true},
      {.name = "appends after a Ctrl-Z is cut",
       .files = {{"USERID.CIS", kTapcis}, {"addrbook.db", "Old;1,1;;;\r\n\x1A"}},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"addrbook.db", "Old;1,1;;;\r\n" + kConverted}},
       .exact_tree = true},
      {.name = "an unended last line is ended first",
       .files = {{"USERID.CIS", "Bob"}, {"ADDRBOOK.DB", "Old;1,1;;;\x1A\x1A"}},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"ADDRBOOK.DB", "Old;1,1;;;\r\nBob;;;;\r\n"}},
       .exact_tree = true},
      {.name = "an empty TAPCIS book adds nothing",
       .files = {{"USERID.CIS", "\r\n\r\n"}, {"ADDRBOOK.DB", "Old;1,1;;;\r\n"}},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"ADDRBOOK.DB", "Old;1,1;;;\r\n"}},
       .exact_tree = true},
      // The journal (of the run, to undo it) does not fit either: nothing is
      // written.
      {.name = "write failure while ending the last line",
       .files = {{"USERID.CIS", kTapcis}, {"ADDRBOOK.DB", "Old;1,1;;;"}},
       .expected_stdout = "Error\r\n",
       .expected_stderr = "bookimp: ADDRBOOK.DB: No space left on device\n",
       .expected_exit_code = 1,
       .expected_files = {{"ADDRBOOK.DB", "Old;1,1;;;"}},
       .exact_tree = true,
       .file_size_limit = 11},
      {.name = "a folder is not a TAPCIS book",
       .files = {{"USERID.CIS/x", ""}},
       .expected_stdout = "Error\r\n",
       .expected_stderr = "bookimp: USERID.CIS: Is a directory\n",
       .expected_exit_code = 1,
       .absent_files = {"ADDRBOOK.DB"}},
      // A name cut to its 40 bytes keeps its UTF-8 characters whole; a name
      // in the PC code page is cut at 40 bytes as before.
      {.name = "names cut to 40 bytes",
       .files = {{"USERID.CIS", std::string(39, 'a') + "\xC3\xBC" "b 1,1\r\n" + std::string(38, 'g') +
                                    "\xE2\x82\xAC >HUB:1\r\n" + std::string(39, 'p') + "\x81\x81 2,2\r\n" +
                                    std::string(38, 'q') + "\xC3\xBC" "b 3,3\r\n"}},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"ADDRBOOK.DB", std::string(39, 'a') + ";1,1;;;\r\n" + std::string(38, 'g') +
                                              ";>HUB:1;;;\r\n" + std::string(39, 'p') + "\x81;2,2;;;\r\n" +
                                              std::string(38, 'q') + "\xC3\xBC;3,3;;;\r\n"}},
       .exact_tree = true},
      {.name = "USERID.CIS with LF line ends",
       .files = {{"USERID.CIS", "Joe Smith 123,456\nAnn Lee >MAILHUB:555-123 | met\n\nBob\n"}},
       .expected_stdout = "Done.\r\n",
       .expected_files = {{"ADDRBOOK.DB", "Joe Smith;123,456;;;\r\nAnn Lee;>MAILHUB:555-123;met;;\r\nBob;;;;\r\n"}},
       .exact_tree = true},
  };
  for (const Case& test_case : cases) testkit::RunCase(BOOKIMP_BIN, test_case);
}

// A read error in USERID.CIS: its last read (the one that finds its end) fails.
TEST(BookimpTest, ATapcisBookThatCannotBeRead) {
  // A first run only counts the reads. It starts from the same files as the failing run below, so
  // that both make the same reads and the count is also the number of the last one.
  testkit::TempDir counting;
  testkit::WriteFile(counting / "USERID.CIS", kTapcis);
  testkit::RunResult counted =
      testkit::Run(BOOKIMP_BIN, {}, {.working_directory = counting.path(), .environment = {{"TELVO_FAULT", "report"}}});
  std::size_t at = counted.stderr_bytes.find(" read=");
  ASSERT_NE(at, std::string::npos) << counted.stderr_bytes;
  // The + 6 skips " read=", and stoi stops at the first character after the digits.
  const std::string last_read = std::to_string(std::stoi(counted.stderr_bytes.substr(at + 6)));
  // Convert flushes the entries it already has before it reports a read error, so a book may be
  // left here; the case does not check for one.
  testkit::RunCase(BOOKIMP_BIN, {.name = "a read error",
                                 .files = {{"USERID.CIS", kTapcis}},
                                 .environment = {{"TELVO_FAULT", "read:" + last_read + ":eio"}},
                                 .expected_stdout = "Error\r\n",
                                 .expected_stderr = "bookimp: USERID.CIS: Input/output error\n",
                                 .expected_exit_code = 1});
}

TEST(BookimpTest, AReadOnlyBookIsLeftAlone) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "USERID.CIS", kTapcis);
  testkit::WriteFile(dir / "ADDRBOOK.DB", "Old;1,1;;;\r\n");
  testkit::MakeReadOnly(dir / "ADDRBOOK.DB");
  // The book is opened before the first line is converted, so the run must stop with nothing
  // added.
  testkit::RunResult result = testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir.path()});
  EXPECT_EQ(result.stdout_bytes, "Error\r\n");
  EXPECT_EQ(result.stderr_bytes, "bookimp: ADDRBOOK.DB: Permission denied\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(testkit::ReadFile(dir / "ADDRBOOK.DB"), "Old;1,1;;;\r\n");
}

// A full device or a pipe whose reader has gone: the work is done, exit 1.
TEST(BookimpTest, UnwritableStandardOutputIsAFailure) {
  // false is the full device, true the pipe without a reader.
  for (bool pipe : {false, true}) {
    testkit::TempDir dir;
    testkit::WriteFile(dir / "USERID.CIS", kTapcis);
    // RunBookimp ignores the broken-pipe signal, so the lost output has to show as an exit code
    // and not as a death by signal.
    testkit::ExpectUnwritableStandardOutputFails("bookimp", BOOKIMP_BIN, {}, dir.path(), pipe);
    // Convert has flushed and committed before "Done." is printed, so failed output must not take
    // the entries back.
    EXPECT_EQ(testkit::ReadFile(dir / "ADDRBOOK.DB"), kConverted);
  }
}

}  // namespace

namespace {

// The running number in the name, address and comment makes each entry different, so that a lost,
// doubled or moved one shows when whole books are compared. The comment stays within one 40-byte
// field: 31 bytes of text and, for the 2000-entry books, up to 4 digits.
std::string LargeTapcisBook(int entries) {
  std::string book;
  for (int i = 0; i < entries; ++i) {
    book += "Person Number" + std::to_string(i) + " " + std::to_string(70000 + i) + "," + std::to_string(i % 977) +
            " | a comment that takes some room " + std::to_string(i) + "\r\n";
  }
  return book;
}

// On a full disk the book ends with the last whole entry that fitted, after
// the entries it had.
TEST(BookimpTest, AFullDiskLeavesWholeEntries) {
  // Converted, these are about 130,000 bytes, some twice what the 64k file system below can hold.
  const std::string tapcis = LargeTapcisBook(2000);
  for (const std::string& old_book : {std::string(), std::string("Old;1,1;;;\r\n")}) {
    SCOPED_TRACE(old_book);
    testkit::TempDir dir;
    testkit::WriteFile(dir / "USERID.CIS", tapcis);
    if (!old_book.empty()) testkit::WriteFile(dir / "whole/ADDRBOOK.DB", old_book);
    testkit::WriteFile(dir / "whole/USERID.CIS", tapcis);
    // The same run with enough room gives the complete book that the cut one is compared with.
    testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir / "whole"});
    const std::string complete = testkit::ReadFile(dir / "whole/ADDRBOOK.DB").value_or("");

    testkit::SmallFileSystem full(dir / "full", "size=64k");
    if (!full.mounted()) GTEST_SKIP() << "no small file system can be mounted here (needs root)";
    // Only a link to the input goes on the small file system, so that its own bytes do not use up
    // the room meant for the book.
    ASSERT_EQ(symlink((dir / "USERID.CIS").c_str(), (dir / "full/USERID.CIS").c_str()), 0);
    if (!old_book.empty()) testkit::WriteFile(dir / "full/ADDRBOOK.DB", old_book);
    testkit::RunResult result = testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir / "full"});
    EXPECT_EQ(result.stdout_bytes, "Error\r\n");
    EXPECT_EQ(result.stderr_bytes, "bookimp: ADDRBOOK.DB: No space left on device\n");
    EXPECT_EQ(result.exit_code, 1);
    const std::string book = testkit::ReadFile(dir / "full/ADDRBOOK.DB").value_or("");
    // An empty book would pass the whole-entry check below, so this asks that most of the 65,536
    // bytes were put to use.
    EXPECT_GT(book.size(), 60000u);
    ASSERT_LT(book.size(), complete.size());
    // Equal only if the book is an unchanged beginning of the complete one and stops right after a
    // line end.
    EXPECT_TRUE(book == WholeLines(complete, book.size())) << "the book does not end with a whole entry";
    // The book and the link to the input: the journal has to go after a failed run too.
    EXPECT_EQ(testkit::ReadTree(dir / "full").size(), 2u);  // no other file
  }
}

// A file-size limit, and every write made to fail in turn (as a full disk, a
// short write or a failing device): the book holds what it had and whole new
// entries only, and no other file is left.
TEST(BookimpTest, AFailedWriteLeavesWholeEntries) {
  const std::string tapcis = LargeTapcisBook(2000);  // a few buffers full
  for (const std::string& old_book : {std::string(), std::string("Old;1,1;;;\r\n")}) {
    SCOPED_TRACE(old_book);
    testkit::TempDir whole;
    testkit::WriteFile(whole / "USERID.CIS", tapcis);
    testkit::Run(BOOKIMP_BIN, {}, {.working_directory = whole.path()});
    // The reference run starts without a book. Its result can simply follow the old book, because
    // that one ends with CR LF and gets no line end added.
    const std::string complete = old_book + testkit::ReadFile(whole / "ADDRBOOK.DB").value_or("");

    // The limit is on the size of a single file, so the place of the cut can be worked out: the
    // last line end within 70,000 bytes.
    testkit::RunCase(BOOKIMP_BIN, {.name = "file-size limit",
                                   .files = {{"USERID.CIS", tapcis}, {"ADDRBOOK.DB", old_book}},
                                   .expected_stdout = "Error\r\n",
                                   .expected_stderr = "bookimp: ADDRBOOK.DB: No space left on device\n",
                                   .expected_exit_code = 1,
                                   .expected_files = {{"ADDRBOOK.DB", WholeLines(complete, 70000)}},
                                   .exact_tree = true,
                                   .file_size_limit = 70000});
    for (const char* mode : {"short", "enospc", "eio"}) {
      bool failed_in_the_book = false;
      // Goes through the run's writes from the first on. Some of them may be the journal's and not
      // the book's, and the run may make fewer than nine.
      for (int n = 1; n <= 9; ++n) {
        const std::string fault = "write:" + std::to_string(n) + ":" + mode;
        SCOPED_TRACE(fault);
        testkit::TempDir dir;
        testkit::WriteFile(dir / "USERID.CIS", tapcis);
        if (!old_book.empty()) testkit::WriteFile(dir / "ADDRBOOK.DB", old_book);
        testkit::RunResult result =
            testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir.path(), .environment = {{"TELVO_FAULT", fault}}});
        std::string book = testkit::ReadFile(dir / "ADDRBOOK.DB").value_or("");
        // The run ended before its nth write, so nothing failed and the book must be complete.
        if (result.stdout_bytes == "Done.\r\n") {
          EXPECT_TRUE(book == complete);  // fewer writes than that
        } else {
          EXPECT_EQ(result.stdout_bytes, "Error\r\n");
          // `mode` is a plain char pointer; the std::string makes this compare the text and not
          // the addresses. A short write is reported like a full disk.
          EXPECT_EQ(result.stderr_bytes, std::string("bookimp: ADDRBOOK.DB: ") +
                                             (mode == std::string("eio") ? "Input/output error\n"
                                                                         : "No space left on device\n"));
          EXPECT_EQ(result.exit_code, 1);
          EXPECT_TRUE(book == WholeLines(complete, book.size())) << "the book does not end with a whole entry";
          // The cut after a failure must not reach back into the entries the book had before.
          EXPECT_GE(book.size(), old_book.size());
          // Growth in a failed run means that new entries were already in the book when the write
          // failed.
          if (book.size() > old_book.size()) failed_in_the_book = true;
        }
        auto files = testkit::ReadTree(dir.path());
        // Erased by name because a run that fails early may leave no new book; what is left is
        // counted the same either way.
        files.erase("ADDRBOOK.DB");
        EXPECT_EQ(files.size(), 1u);  // USERID.CIS, and no journal
      }
      // Without this the loop would also pass if the failures had hit nothing but the journal.
      EXPECT_TRUE(failed_in_the_book) << "no write of the book itself failed";
    }
  }
}

}  // namespace

namespace {

// Two runs at once on one book: the second waits for the first, and both
// runs' entries land whole.
TEST(BookimpTest, TwoRunsAtOnceBothLandWhole) {
  // Large enough that the two runs are likely to overlap.
  const std::string tapcis = LargeTapcisBook(100000);
  testkit::TempDir dir;
  testkit::WriteFile(dir / "USERID.CIS", tapcis);
  testkit::WriteFile(dir / "ADDRBOOK.DB", "Old;1,1;;;\r\n");
  testkit::RunResult first;
  // `first` is filled in by the thread, so it may be read only after the join.
  std::thread other([&] { first = testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir.path()}); });
  testkit::RunResult second = testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir.path()});
  other.join();
  EXPECT_EQ(first.stdout_bytes, "Done.\r\n");
  EXPECT_EQ(second.stdout_bytes, "Done.\r\n");

  testkit::TempDir once;
  testkit::WriteFile(once / "USERID.CIS", tapcis);
  testkit::Run(BOOKIMP_BIN, {}, {.working_directory = once.path()});
  const std::string converted = testkit::ReadFile(once / "ADDRBOOK.DB").value_or("");
  // Both runs add the same text, so it does not matter which got the lock first; entries mixed
  // between the two would break the match.
  EXPECT_TRUE(testkit::ReadFile(dir / "ADDRBOOK.DB") == "Old;1,1;;;\r\n" + converted + converted);
}

}  // namespace

namespace {

// The run's journal lives beside the book: in a folder the user may not
// write, bookimp still adds to the user's own book there (only a kill -9 is
// then not undone).
TEST(BookimpTest, AFolderTheUserMayNotWriteStillTakesTheEntries) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "running bookimp as another user needs root and setpriv";
  }
  testkit::TempDir dir;
  testkit::WriteFile(dir / "USERID.CIS", kTapcis);
  testkit::WriteFile(dir / "ADDRBOOK.DB", "Old;1,1;;;\r\n");
  // Only the book changes owner. The folder stays root's, and with mode 0755 the other user can
  // enter and list it but not create a journal in it.
  ASSERT_EQ(chown((dir / "ADDRBOOK.DB").c_str(), 65533, 65533), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  // --clear-groups drops root's extra groups, which might otherwise still give access to the
  // folder.
  testkit::RunResult result = testkit::Run(
      "/usr/bin/setpriv", {"--reuid=65533", "--regid=65533", "--clear-groups", BOOKIMP_BIN}, {.working_directory = dir.path()});
  EXPECT_EQ(result.stdout_bytes, "Done.\r\n");
  EXPECT_EQ(result.exit_code, 0);
  // Compares names and contents at once: the entries were added, the input is unchanged and no
  // other file was made.
  EXPECT_EQ(testkit::ReadTree(dir.path()),
            (std::map<std::string, std::string>{{"ADDRBOOK.DB", "Old;1,1;;;\r\n" + kConverted}, {"USERID.CIS", kTapcis}}));
}

}  // namespace

namespace {

// A dangling link at the book: the book is created where it points (as the
// shell's `>>` does), never a loop; a loop of links is the open error.
TEST(BookimpTest, ADanglingLinkAtTheBook) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "USERID.CIS", kTapcis);
  ASSERT_EQ(mkdir((dir / "books").c_str(), 0755), 0);
  // A relative link is resolved from the folder it is in, so this points to books/MINE.DB, which
  // does not exist yet although its folder does.
  ASSERT_EQ(symlink("books/MINE.DB", (dir / "ADDRBOOK.DB").c_str()), 0);
  testkit::RunResult made = testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir.path()});
  EXPECT_EQ(made.stdout_bytes, "Done.\r\n");
  EXPECT_EQ(testkit::ReadFile(dir / "books/MINE.DB"), kConverted);
  testkit::TempDir looped;
  testkit::WriteFile(looped / "USERID.CIS", kTapcis);
  // A link to itself can never be opened, however often it is followed or the creation is tried
  // again.
  ASSERT_EQ(symlink("ADDRBOOK.DB", (looped / "ADDRBOOK.DB").c_str()), 0);
  // The time limit turns an endless retry into a failed check, so that the test cannot hang.
  testkit::RunResult loop = testkit::Run(BOOKIMP_BIN, {}, {.working_directory = looped.path(), .timeout_seconds = 20});
  EXPECT_FALSE(loop.timed_out);
  EXPECT_EQ(loop.stdout_bytes, "Error\r\n");
  EXPECT_EQ(loop.exit_code, 1);
}

}  // namespace
