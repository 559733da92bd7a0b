// bookimp run as a user runs it, in a scratch directory.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "testkit/testkit.h"

namespace {

using testkit::Case;

const std::string kHelp =
    "BOOKIMP - Converts TAPCIS(tm) addressbook file to Telvo 1.0 format.\r\n"
    "Syntax: BOOKIMP<cr>\r\n"
    "BOOKIMP expects your TAPCIS \"USERID.CIS\" address book file to be in the\r\n"
    "current working directory.  The program creates a new \"ADDRBOOK.DB\" file\r\n"
    "in the same directory.\r\n";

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

const std::string kConverted =
    "Joe Smith;123,456;;;\r\n"
    "Joe Smith;[123,456];met at the show;;\r\n"
    "Ann Lee;>MAILHUB:555-123;;;\r\n"
    "Note: Ann >MAILHUB:555-;123;;;\r\n"
    "Bob;;;;\r\n"
    "Cy Long;7,7;The quick brown fox jumps over the lazy;dog and then runs far away into the deep;"
    "dark woods tonight.\r\n"
    "Di Word;8,8;abcdefghijklmnopqrstuvwxyzabcdefghijklmn;opqrstuvwx;\r\n";

TEST(BookimpTest, Cases) {
  const Case cases[] = {
      {.name = "any argument shows the help",
       .files = {{"USERID.CIS", kTapcis}},
       .arguments = {"/?"},
       .expected_stdout = kHelp,
       .absent_files = {"ADDRBOOK.DB"},
       .exact_tree = true},
      {.name = "no TAPCIS book",
       .expected_stdout = "Error\r\n",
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
      // What was written before the failure stays.
      {.name = "write failure",
       .files = {{"USERID.CIS", kTapcis}},
       .expected_stdout = "Error\r\n",
       .expected_exit_code = 1,
       .expected_files = {{"ADDRBOOK.DB", kConverted.substr(0, 100)}},
       .exact_tree = true,
       .file_size_limit = 100},
      // A failure while appending keeps every entry the book already had.
      {.name = "write failure while appending",
       .files = {{"USERID.CIS", kTapcis}, {"ADDRBOOK.DB", "Old;1,1;;;\r\n"}},
       .expected_stdout = "Error\r\n",
       .expected_exit_code = 1,
       .expected_files = {{"ADDRBOOK.DB", ("Old;1,1;;;\r\n" + std::string(kConverted)).substr(0, 62)}},
       .exact_tree = true,
       .file_size_limit = 62},
  };
  for (const Case& test_case : cases) testkit::RunCase(BOOKIMP_BIN, test_case);
}

TEST(BookimpTest, AReadOnlyBookIsLeftAlone) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "USERID.CIS", kTapcis);
  testkit::WriteFile(dir / "ADDRBOOK.DB", "Old;1,1;;;\r\n");
  testkit::MakeReadOnly(dir / "ADDRBOOK.DB");
  testkit::RunResult result = testkit::Run(BOOKIMP_BIN, {}, {.working_directory = dir.path()});
  EXPECT_EQ(result.stdout_bytes, "Error\r\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(testkit::ReadFile(dir / "ADDRBOOK.DB"), "Old;1,1;;;\r\n");
}

}  // namespace
