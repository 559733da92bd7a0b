// End-to-end tests: libcut runs in a fresh directory on a catalog made for
// the case, and its whole output, exit code and every file are compared.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "catalog/library_file_name.h"
#include "testkit/started_program.h"
#include "testkit/testkit.h"

namespace {

// The expected outputs below begin with it, also for runs that fail for want of an argument or a
// catalog, so it has to go out before the command line is judged.
const std::string kBanner = "LibCut 1.1 (10-Apr-92) - large catalog splitter utility for Telvo\r\n";
// Starts with a line end because the progress text before it leaves its line open. An error
// message gets no such break: it follows the last progress text directly.
const std::string kDone = "\r\nDone.\r\n";

// Lines as a DOS text file holds them.
std::string Lines(std::initializer_list<std::string> lines) {
  // The last line gets its CR LF like the others: {"a", ""} gives "a\r\n\r\n", and an empty list
  // gives an empty text.
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// One entry stands for each change of library, not for each library: sections for 1, 2, 1 need all
// three. The CR takes the cursor back to the start of the line, so on a screen each text
// overwrites the one before it.
std::string Progress(std::initializer_list<std::string> libraries) {
  std::string text;
  for (const std::string& library : libraries) text += "\rProcessing lib " + library;
  return text;
}

// A library file holds each of its sections after an empty line.
std::string Section(std::initializer_list<std::string> lines) { return "\r\n" + Lines(lines); }

// The two lines before the first header belong to no library and must not turn up in a library
// file. Library 1 comes back after library 2, so its file has to take a second section after the
// first.
const std::string kOneTwoOne = Lines({
    "Forum library catalog, March 1992",
    "",
    "[70001,101]  Lib: 1",
    "PKZ.TXT/asc  02-Mar-92  1200  Accesses: 12",
    "    Packing notes.",
    "[70001,102]  Lib: 2",
    "GIFS.TXT/asc  03-Mar-92  800  Accesses: 3",
    "[70001,103]  Lib: 1",
    "LATE.TXT/asc  04-Mar-92  99  Accesses: 1",
});

// The library files kOneTwoOne gives, for the catalog name `stem` + "CAT".
std::map<std::string, std::string> OneTwoOneFiles(const std::string& stem) {
  // `stem` must bring its own dot: "forum." gives "forum.L1" and "forum.L2". The header line stays
  // in the section as its first line.
  return {{stem + "L1", Section({"[70001,101]  Lib: 1", "PKZ.TXT/asc  02-Mar-92  1200  Accesses: 12",
                                 "    Packing notes."}) +
                            Section({"[70001,103]  Lib: 1", "LATE.TXT/asc  04-Mar-92  99  Accesses: 1"})},
          {stem + "L2", Section({"[70001,102]  Lib: 2", "GIFS.TXT/asc  03-Mar-92  800  Accesses: 3"})}};
}

// A directory path of more than 79 characters, the length DOS allowed.
const std::string kLongDirectory =
    "catalogs-of-the-forums-kept-since-1992/" + std::string(40, 'd') + "/" + std::string(30, 'e');

void RunCases(const std::vector<testkit::Case>& cases) {
  for (const testkit::Case& c : cases) testkit::RunCase(LIBCUT_BIN, c);
}

TEST(LibcutTest, CommandLineAndCatalogErrors) {
  RunCases({
      {.name = "no argument",
       .expected_stdout = kBanner + "Syntax: LIBCUT [catalog file pathname(.CAT)]\r\n",
       .expected_stderr = "",
       .expected_exit_code = 1,
       .exact_tree = true},
      {.name = "missing catalog, extension added, case kept",
       .arguments = {"NoSuch"},
       .expected_stdout = kBanner + "Error opening NoSuch.CAT\r\n",
       .expected_stderr = "libcut: NoSuch.CAT: No such file or directory\n",
       .expected_exit_code = 1,
       .exact_tree = true},
      {.name = "a directory is not a catalog",
       .files = {{"FORUM.CAT/inside", "x"}},
       .arguments = {"FORUM.CAT"},
       .expected_stdout = kBanner + "Error opening FORUM.CAT\r\n",
       .expected_stderr = "libcut: FORUM.CAT: Is a directory\n",
       .expected_exit_code = 1,
       .exact_tree = true},
      {.name = "a name ending in a dot has an empty extension",
       .files = {{"forum.cat", "x"}},
       .arguments = {"forum."},
       .expected_stdout = kBanner + "Error opening forum.\r\n",
       .expected_stderr = "libcut: forum.: No such file or directory\n",
       .expected_exit_code = 1},
      {.name = "a long path is used whole",
       .files = {{kLongDirectory + "/Forum.cat", Lines({"[1] Lib: 1", "one"})}},
       .arguments = {kLongDirectory + "/FORUM"},
       .expected_stdout = kBanner + Progress({"1"}) + kDone,
       .expected_files = {{kLongDirectory + "/FORUM.L1", Section({"[1] Lib: 1", "one"})}},
       .exact_tree = true},
      {.name = "a long missing path is named whole",
       .arguments = {kLongDirectory + "/FORUM"},
       .expected_stdout = kBanner + "Error opening " + kLongDirectory + "/FORUM.CAT\r\n",
       .expected_stderr = "libcut: " + kLongDirectory + "/FORUM.CAT: No such file or directory\n",
       .expected_exit_code = 1,
       .exact_tree = true},
      {.name = "NAME. reaches a file without an extension when NAME. does not exist",
       .files = {{"plaincat", Lines({"[1] Lib: 1", "one"})}},
       .arguments = {"plaincat."},
       .expected_stdout = kBanner + Progress({"1"}) + kDone,
       .expected_files = {{"plaincat", Lines({"[1] Lib: 1", "one"})},
                          {"plaincat.L1", Section({"[1] Lib: 1", "one"})}},
       .exact_tree = true},
      {.name = "further arguments are ignored",
       .files = {{"A.CAT", Lines({"[1] Lib: 1"})}},
       .arguments = {"A", "B", "/X"},
       .expected_stdout = kBanner + Progress({"1"}) + kDone,
       .expected_files = {{"A.L1", Section({"[1] Lib: 1"})}},
       .exact_tree = true},
  });
}

TEST(LibcutTest, SplitsSectionsIntoLibraryFiles) {
  RunCases({
      {.name = "library 1, 2, 1; the typed name keeps its case; no header, no copy",
       .files = {{"forum.CAT", kOneTwoOne}},
       .arguments = {"forum"},
       .expected_stdout = kBanner + Progress({"1", "2", "1"}) + kDone,
       .expected_files = OneTwoOneFiles("forum."),
       .exact_tree = true},
      {.name = "headers naming the current library again are ordinary lines",
       .files = {{"F.CAT", Lines({"[1] Lib: 4", "a", "[2] Lib: 4", "[3] Lib: 4", "b"})}},
       .arguments = {"F.CAT"},
       .expected_stdout = kBanner + Progress({"4"}) + kDone,
       .expected_files = {{"F.L4", Section({"[1] Lib: 4", "a", "[2] Lib: 4", "[3] Lib: 4", "b"})}},
       .exact_tree = true},
      {.name = "not headers: no digit, lower-case lib, no marker; the trimmed text names the library",
       .files = {{"F.CAT", Lines({"[7] Lib:  12  ", "[A] Lib: 2", "[3] lib: 2", "[4] Lib 2", " [5] Lib: 2"})}},
       .arguments = {"F"},
       .expected_stdout = kBanner + Progress({"12"}) + kDone,
       .expected_files = {{"F.L12",
                           Section({"[7] Lib:  12  ", "[A] Lib: 2", "[3] lib: 2", "[4] Lib 2", " [5] Lib: 2"})}},
       .exact_tree = true},
      {.name = "named libraries keep every section",
       .files = {{"F.CAT", Lines({"[1] Lib: ABC", "a1", "[1] Lib: 2", "two", "[1] Lib: ABC", "a2"})}},
       .arguments = {"F"},
       .expected_stdout = kBanner + Progress({"ABC", "2", "ABC"}) + kDone,
       .expected_files = {{"F.LABC", Section({"[1] Lib: ABC", "a1"}) + Section({"[1] Lib: ABC", "a2"})},
                          {"F.L2", Section({"[1] Lib: 2", "two"})}},
       .exact_tree = true},
      {.name = "libraries above 20 keep every section",
       .files = {{"F.CAT", Lines({"[1] Lib: 21", "x", "[1] Lib: 3", "y", "[1] Lib: 21", "z", "[1] Lib: 999", "w"})}},
       .arguments = {"F"},
       .expected_stdout = kBanner + Progress({"21", "3", "21", "999"}) + kDone,
       .expected_files = {{"F.L21", Section({"[1] Lib: 21", "x"}) + Section({"[1] Lib: 21", "z"})},
                          {"F.L3", Section({"[1] Lib: 3", "y"})},
                          {"F.L999", Section({"[1] Lib: 999", "w"})}},
       .exact_tree = true},
      {.name = "libraries sharing a file name share the file: 1234 and 123, abc and ABC",
       .files = {{"F.CAT", Lines({"[1] Lib: 1234", "a", "[1] Lib: 123", "b", "[1] Lib: abc", "c", "[1] Lib: ABC", "d"})}},
       .arguments = {"F"},
       .expected_stdout = kBanner + Progress({"1234", "123", "abc", "ABC"}) + kDone,
       .expected_files = {{"F.L123", Section({"[1] Lib: 1234", "a"}) + Section({"[1] Lib: 123", "b"})},
                          {"F.Labc", Section({"[1] Lib: abc", "c"}) + Section({"[1] Lib: ABC", "d"})}},
       .exact_tree = true},
      {.name = "1 and 01 are different libraries with different files",
       .files = {{"F.CAT", Lines({"[1] Lib: 01", "a", "[1] Lib: 1", "b", "[1] Lib: 01", "c"})}},
       .arguments = {"F"},
       .expected_stdout = kBanner + Progress({"01", "1", "01"}) + kDone,
       .expected_files = {{"F.L01", Section({"[1] Lib: 01", "a"}) + Section({"[1] Lib: 01", "c"})},
                          {"F.L1", Section({"[1] Lib: 1", "b"})}},
       .exact_tree = true},
      {.name = "a header without a name: its section is copied nowhere, the library after it goes on",
       .files = {{"F.CAT", Lines({"intro", "[1] Lib:", "unnamed first", "[1] Lib: 5", "five", "[2] Lib:  \t ",
                                  "none", "[3] Lib:", "still none", "[1] Lib: 5", "again", "[1] Lib: ABC", "a1",
                                  "[9] Lib:", "lost", "[1] Lib: ABC", "a2"})}},
       .arguments = {"F"},
       .expected_stdout = kBanner + Progress({"5", "5", "ABC", "ABC"}) + kDone,
       .expected_files = {{"F.L5", Section({"[1] Lib: 5", "five"}) + Section({"[1] Lib: 5", "again"})},
                          {"F.LABC", Section({"[1] Lib: ABC", "a1"}) + Section({"[1] Lib: ABC", "a2"})}},
       .exact_tree = true},
      {.name = "a catalog of unnamed headers only creates no file",
       .files = {{"F.CAT", Lines({"[1] Lib:", "a", "[2] Lib: ", "b"})}, {"F.L", "kept"}},
       .arguments = {"F"},
       .expected_stdout = kBanner + kDone,
       .expected_files = {{"F.L", "kept"}},
       .exact_tree = true},
      {.name = "UTF-8 names give whole characters in the file name; names that share them share the file",
       .files = {{"u.CAT", Lines({"[1] Lib: \xC3\x91\xC3\x83x", "a", "[2] Lib: \xC3\x91\xC3\x83y", "b",
                                  "[3] Lib: \xC3\x91\xC3\x83\xFF", "c"})}},
       .arguments = {"u"},
       .expected_stdout = kBanner + Progress({"\xC3\x91\xC3\x83x", "\xC3\x91\xC3\x83y", "\xC3\x91\xC3\x83\xFF"}) +
                          kDone,
       .expected_files = {{"u.L\xC3\x91", Section({"[1] Lib: \xC3\x91\xC3\x83x", "a"}) +
                                               Section({"[2] Lib: \xC3\x91\xC3\x83y", "b"})},
                          {"u.L\xC3\x91\xC3", Section({"[3] Lib: \xC3\x91\xC3\x83\xFF", "c"})}},
       .exact_tree = true},
      {.name = "a catalog without headers creates no file",
       .files = {{"F.CAT", Lines({"Nothing here", "[A] Lib: 2", "Lib: 3"})}},
       .arguments = {"F"},
       .expected_stdout = kBanner + kDone,
       .exact_tree = true},
      {.name = "an empty catalog",
       .files = {{"F.CAT", ""}},
       .arguments = {"F"},
       .expected_stdout = kBanner + kDone,
       .exact_tree = true},
      {.name = "files of an earlier run are replaced by the first section",
       .files = {{"F.CAT", Lines({"[1] Lib: 1", "new"})}, {"F.L1", "old contents\x1A"}, {"F.L2", "kept"}},
       .arguments = {"F"},
       .expected_stdout = kBanner + Progress({"1"}) + kDone,
       .expected_files = {{"F.L1", Section({"[1] Lib: 1", "new"})}, {"F.L2", "kept"}},
       .exact_tree = true},
      {.name = "library files go beside a catalog in another directory; \\ separates too",
       .files = {{"data/Forum.cat", kOneTwoOne}},
       .arguments = {"DATA\\FORUM.CAT"},
       .expected_stdout = kBanner + Progress({"1", "2", "1"}) + kDone,
       .expected_files = {{"data/FORUM.L1", Section({"[70001,101]  Lib: 1",
                                                     "PKZ.TXT/asc  02-Mar-92  1200  Accesses: 12",
                                                     "    Packing notes."}) +
                                                Section({"[70001,103]  Lib: 1",
                                                         "LATE.TXT/asc  04-Mar-92  99  Accesses: 1"})},
                          {"data/FORUM.L2",
                           Section({"[70001,102]  Lib: 2", "GIFS.TXT/asc  03-Mar-92  800  Accesses: 3"})}},
       .exact_tree = true},
  });
}

TEST(LibcutTest, LinesFollowTheDosTextRules) {
  // 11 characters and 300 x make 311. The cut at 255 leaves 244 x in the file, the library name is
  // cut at 79 characters ("1 " and 77 x), and its first three characters make the extension "L1
  // x".
  const std::string long_line = "[1] Lib: 1 " + std::string(300, 'x');
  // Bytes above 127 that are not valid UTF-8. The extension takes the first three of the four, so
  // names must be handled byte by byte, not as decoded characters.
  const std::string high = "\x80\x9A\xE1\xFF";
  RunCases({
      {.name = "CR ends a line, a lone LF is a character, long lines are cut, Ctrl-Z ends the text",
       .files = {{"F.CAT", "[1] Lib: " + high + "\rone\n\r\ntwo\r\r\n" + long_line + "\r\nlast\x1A[2] Lib: 2\r\n"}},
       .arguments = {"F"},
       .expected_stdout = kBanner + Progress({high, "1 " + std::string(77, 'x')}) + kDone,
       .expected_files = {{"F.L" + high.substr(0, 3), Section({"[1] Lib: " + high, "one\n", "two", ""})},
                          {"F.L1 x", Section({long_line.substr(0, 255), "last"})}},
       .exact_tree = true},
      {.name = "a catalog with LF line ends splits like its CR LF twin",
       .files = {{"forum.CAT", [] {
                    // Without its CRs the catalog must still split, and the library files get CR
                    // LF all the same. In the case above, whose catalog has CRs, a lone LF stays a
                    // character of its line.
                    std::string text = kOneTwoOne;
                    // Erasing the CR leaves `at` on the LF that followed it, so the next search
                    // goes on from there and skips nothing. The loop ends when no CR LF pair is
                    // left.
                    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
                    return text;
                  }()}},
       .arguments = {"forum"},
       .expected_stdout = kBanner + Progress({"1", "2", "1"}) + kDone,
       .expected_files = OneTwoOneFiles("forum."),
       .exact_tree = true},
      {.name = "a last line without a line end",
       .files = {{"F.CAT", "[1] Lib: 1\r\nend"}},
       .arguments = {"F"},
       .expected_stdout = kBanner + Progress({"1"}) + kDone,
       .expected_files = {{"F.L1", Section({"[1] Lib: 1", "end"})}},
       .exact_tree = true},
  });
}

TEST(LibcutTest, LibraryNamesNeverLeadOutsideTheCatalogDirectory) {
  RunCases({
      {.name = "separators, drive colons and .. are replaced by _",
       .files = {{"sub/F.CAT", Lines({"[1] Lib: ..\\..\\x", "a", "[1] Lib: /ab", "b", "[1] Lib: C:x", "c",
                                      "[1] Lib: ../", "d"})},
                 {"sub/F.L/keep", "k"}},
       .arguments = {"sub/F"},
       .expected_stdout = kBanner + Progress({"..\\..\\x", "/ab", "C:x", "../"}) + kDone,
       .expected_files = {{"sub/F.L___", Section({"[1] Lib: ..\\..\\x", "a"}) + Section({"[1] Lib: ../", "d"})},
                          {"sub/F.L_ab", Section({"[1] Lib: /ab", "b"})},
                          {"sub/F.LC_x", Section({"[1] Lib: C:x", "c"})}},
       .exact_tree = true},
  });
}

TEST(LibcutTest, OutputFileErrors) {
  RunCases({
      {.name = "a library file that cannot be created; files before it are complete",
       .files = {{"F.CAT", kOneTwoOne}, {"F.L2/inside", "x"}},
       .arguments = {"F"},
       .expected_stdout = kBanner + Progress({"1", "2"}) + "Error opening output file\r\n",
       .expected_stderr = "libcut: F.L2: Is a directory\n",
       .expected_exit_code = 1,
       .expected_files = {{"F.L1", Section({"[70001,101]  Lib: 1", "PKZ.TXT/asc  02-Mar-92  1200  Accesses: 12",
                                            "    Packing notes."})}},
       .exact_tree = true},
      {.name = "the catalog itself is never a library file",
       .files = {{"F.L1", Lines({"[1] Lib: 1", "one"})}},
       .arguments = {"F.L1"},
       .expected_stdout = kBanner + Progress({"1"}) + "Error opening output file\r\n",
       .expected_stderr = "libcut: F.L1: is the catalog being split\n",
       .expected_exit_code = 1,
       .expected_files = {{"F.L1", Lines({"[1] Lib: 1", "one"})}},
       .exact_tree = true},
  });
}

TEST(LibcutTest, ReadOnlyLibraryFileIsNotReplaced) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "F.CAT", kOneTwoOne);
  testkit::WriteFile(dir / "F.L2", "protected");
  testkit::MakeReadOnly(dir / "F.L2");
  testkit::RunResult result = testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path()});
  EXPECT_EQ(testkit::Printable(result.stdout_bytes),
            testkit::Printable(kBanner + Progress({"1", "2"}) + "Error opening output file\r\n"));
  EXPECT_EQ(result.stderr_bytes, "libcut: F.L2: Permission denied\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(testkit::ReadFile(dir / "F.L2"), "protected");
}

// A write that fails partway (here at a file-size limit): the run stops with
// the message, every other library file holds all the lines given to it, and
// the failing one holds what fitted.
TEST(LibcutTest, WriteFailure) {
  const std::string big_line(250, 'b');
  std::vector<std::string> big_section = {"[1] Lib: 2"};
  for (int i = 0; i < 1200; ++i) big_section.push_back(big_line);  // about 300 KB
  std::string big_catalog = Lines({"[1] Lib: 1", "one"});
  std::string big_file = "\r\n";
  for (const std::string& line : big_section) {
    big_catalog += line + "\r\n";
    big_file += line + "\r\n";
  }
  big_catalog += Lines({"[1] Lib: 3", "three"});
  constexpr long long kLimit = 100000;

  // The limit leaves room for the run's journal, which lies in the same folder.
  constexpr long long kSmallLimit = 4096;
  std::string small_l2_lines;
  for (int i = 0; i < 25; ++i) small_l2_lines += std::string(200, 's') + "\r\n";
  const std::string small_catalog = Lines({"[1] Lib: 1", "one", "[1] Lib: 2"}) + small_l2_lines +
                                    Lines({"[1] Lib: 3", "three", "[1] Lib: 1", "uno"});
  const std::string small_l2 = Section({"[1] Lib: 2"}) + small_l2_lines;

  RunCases({
      {.name = "failure while a large section streams through: later libraries are not reached",
       .files = {{"F.CAT", big_catalog}},
       .arguments = {"F"},
       .expected_stdout = kBanner + Progress({"1", "2"}) + "Error writing output file\r\n",
       .expected_stderr = "libcut: F.L2: No space left on device\n",
       .expected_exit_code = 1,
       .expected_files = {{"F.CAT", big_catalog},
                          {"F.L1", Section({"[1] Lib: 1", "one"})},
                          {"F.L2", big_file.substr(0, kLimit)}},
       .exact_tree = true,
       .file_size_limit = kLimit},
      {.name = "failure when the last lines are written out: the other files are complete",
       .files = {{"F.CAT", small_catalog}},
       .arguments = {"F"},
       .expected_stdout = kBanner + Progress({"1", "2", "3", "1"}) + "Error writing output file\r\n",
       .expected_stderr = "libcut: F.L2: No space left on device\n",
       .expected_exit_code = 1,
       .expected_files = {{"F.L1", Section({"[1] Lib: 1", "one"}) + Section({"[1] Lib: 1", "uno"})},
                          {"F.L2", small_l2.substr(0, kSmallLimit)},
                          {"F.L3", Section({"[1] Lib: 3", "three"})}},
       .exact_tree = true,
       .file_size_limit = kSmallLimit},
  });
}

// The write blocks get smaller as more libraries come (past 64): the text
// written out early to make them so fails, and the library whose turn it
// was is not created.
TEST(LibcutTest, WriteFailureWhileClosingAnEarlierFile) {
  // The limit leaves room for the run's journal (in the same folder); the
  // first file's section is larger, but small enough to be buffered.
  constexpr long long kLimit = 20000;
  std::string first_section;
  for (int i = 0; i < 110; ++i) first_section += std::string(250, 'z') + "\r\n";
  std::string catalog = Lines({"[1] Lib: 0"}) + first_section;
  std::string expected_stdout = kBanner + Progress({"0"});
  std::map<std::string, std::string> expected_files = {
      {"F.L0", (Section({"[1] Lib: 0"}) + first_section).substr(0, kLimit)}};
  for (int library = 1; library <= 70; ++library) {  // 64 files with the largest blocks
    std::string header = "[1] Lib: " + std::to_string(library);
    catalog += Lines({header, "x"});
    if (library > 64) continue;
    expected_stdout += Progress({std::to_string(library)});
    if (library < 64) expected_files["F.L" + std::to_string(library)] = Section({header, "x"});
  }
  expected_files["F.CAT"] = catalog;
  testkit::RunCase(LIBCUT_BIN, {.name = "the 65th library needs a buffer",
                                .files = {{"F.CAT", catalog}},
                                .arguments = {"F"},
                                .expected_stdout = expected_stdout + "Error writing output file\r\n",
                                .expected_stderr = "libcut: F.L0: No space left on device\n",
                                .expected_exit_code = 1,
                                .expected_files = expected_files,
                                .exact_tree = true,
                                .file_size_limit = kLimit});
}

// Standard output that cannot be written (a full device, or a pipe whose
// reader has gone, as `libcut F | head`): the work is done, and the run ends
// with exit code 1 and one line on standard error that says so.
TEST(LibcutTest, StandardOutputThatCannotBeWritten) {
  for (bool pipe : {false, true}) {
    testkit::TempDir dir;
    testkit::WriteFile(dir / "F.CAT", kOneTwoOne);
    testkit::ExpectUnwritableStandardOutputFails("libcut", LIBCUT_BIN, {"F"}, dir.path(), pipe);
    EXPECT_EQ(testkit::ReadFile(dir / "F.L2"), Section({"[70001,102]  Lib: 2", "GIFS.TXT/asc  03-Mar-92  800  Accesses: 3"}));
  }
}

// Everything libcut writes to a terminal (a pseudo-terminal that passes
// bytes unchanged), until it ends.
std::string RunOnTerminal(const std::string& directory, const std::string& locale) {
  termios raw{};
  // Raw mode switches off output processing. Otherwise the terminal would turn each LF into CR LF,
  // and the banner's "\r\n" would arrive as "\r\r\n".
  cfmakeraw(&raw);
  int terminal = -1;
  // In the child the new terminal becomes standard input, output and error, so libcut finds itself
  // on a terminal. The parent reads what is shown through `terminal`.
  pid_t child = forkpty(&terminal, nullptr, &raw, nullptr);
  if (child == 0) {
    // The child is a copy of the test process, so it leaves with _exit: a plain exit would run the
    // exit handlers and flush the buffers inherited from the parent. Code 127 makes the status
    // check below fail.
    if (chdir(directory.c_str()) != 0) _exit(127);
    // LC_ALL overrides LANG and the other LC_ variables, so the result does not depend on the
    // environment the tests run in.
    setenv("LC_ALL", locale.c_str(), 1);
    execl(LIBCUT_BIN, "libcut", "F", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  char buffer[4096];
  // Reading goes on to the end before waitpid. In the other order a child with more output than
  // the terminal can hold would block in its write, and the parent would wait for it without end.
  while (true) {
    ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the program has ended
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  close(terminal);
  int status = 0;
  // Collects the ended child so that no zombie stays behind. The status counts as good only for a
  // normal exit with code 0, not for an end by signal.
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return shown;
}

// Library names come from the catalog: on a terminal their control bytes are
// shown as stand-ins and cannot retitle it or hide the end of the run; the
// library file keeps every byte.
TEST(LibcutTest, ControlBytesOfLibraryNamesOnATerminal) {
  // ESC ]2; up to the BEL is the sequence that sets a terminal's title. The literal is split
  // before B because a hex escape takes all hex digits that follow: "\x07B" would be read as one
  // character.
  const std::string hostile = "A\x1B]2;t\x07" "B";
  const std::string header = "[1] Lib: " + hostile;
  testkit::TempDir dir;
  testkit::WriteFile(dir / "F.CAT", Lines({header, "x"}));
  // In a UTF-8 locale ESC is shown as an arrow and BEL as a bullet. The printable rest of the
  // sequence, "]2;t", stays as text.
  EXPECT_EQ(testkit::Printable(RunOnTerminal(dir.path(), "C.UTF-8")),
            testkit::Printable(kBanner + "\rProcessing lib A\u2190]2;t\u2022" "B" + kDone));
  // The C locale cannot show the arrow and the bullet, so each control byte becomes a question
  // mark.
  EXPECT_EQ(testkit::Printable(RunOnTerminal(dir.path(), "C")),
            testkit::Printable(kBanner + "\rProcessing lib A?]2;t?B" + kDone));
  EXPECT_EQ(testkit::ReadFile(dir / "F.LA\x1B]"), Section({header, "x"}));
  // Redirected, the name goes out byte for byte.
  testkit::RunResult redirected = testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path()});
  EXPECT_EQ(testkit::Printable(redirected.stdout_bytes), testkit::Printable(kBanner + Progress({hostile}) + kDone));
}

// A C1 control, a bidirectional override and bytes that are no UTF-8 in a
// library name: the PC's glyphs of their bytes in a UTF-8 locale, `?` for
// the C1 bytes in another; a UTF-8 name shows as it is.
TEST(LibcutTest, SteeringCharactersOfLibraryNamesOnATerminal) {
  struct Row { std::string name, utf8, other; } rows[] = {
      {"CSI\xC2\x9B" "2J", "CSI\u252C\u00A2" "2J", "CSI\xC2?2J"},
      {"Rev\xE2\x80\xAE" "tsoH", "Rev\u0393\u00C7\u00AB" "tsoH", "Rev\xE2?\xAE" "tsoH"},
      {"M\x84rz", "M\u00E4rz", "M?rz"},
      {"M\xC3\xA4rz", "M\xC3\xA4rz", "M\xC3\xA4rz"},
  };
  for (const Row& row : rows) {
    testkit::TempDir dir;
    testkit::WriteFile(dir / "F.CAT", Lines({"[1] Lib: " + row.name, "x"}));
    EXPECT_EQ(testkit::Printable(RunOnTerminal(dir.path(), "C.UTF-8")),
              testkit::Printable(kBanner + "\rProcessing lib " + row.utf8 + kDone));
    EXPECT_EQ(testkit::Printable(RunOnTerminal(dir.path(), "C")),
              testkit::Printable(kBanner + "\rProcessing lib " + row.other + kDone));
    testkit::RunResult redirected = testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path()});
    EXPECT_EQ(testkit::Printable(redirected.stdout_bytes), testkit::Printable(kBanner + Progress({row.name}) + kDone));
  }
}

TEST(LibcutTest, ReadFailure) {
  testkit::TempDir dir;
  // Reading a process's memory from address 0 fails: a catalog that opens but
  // cannot be read.
  ASSERT_EQ(symlink("/proc/self/mem", (dir / "BAD.CAT").c_str()), 0);
  testkit::RunResult result = testkit::Run(LIBCUT_BIN, {"BAD"}, {.working_directory = dir.path()});
  EXPECT_EQ(testkit::Printable(result.stdout_bytes), testkit::Printable(kBanner + "Error reading BAD.CAT\r\n"));
  EXPECT_EQ(result.stderr_bytes, "libcut: BAD.CAT: Input/output error\n");
  EXPECT_EQ(result.exit_code, 1);
}

// A made-up catalog together with what a full run on it must give. The expected files include the
// catalog itself, so they can be compared with the whole directory.
struct InTurns {
  std::string catalog;
  std::string expected_stdout;
  std::map<std::string, std::string> expected_files;
};

// `libraries` libraries taking turns, three rounds.
InTurns LibrariesInTurns(int libraries) {
  InTurns turns;
  turns.expected_stdout = kBanner;
  // A library comes back only after all the others have had their turn, so a program that can keep
  // fewer files open than there are libraries has to open some of them again. Needs at least two
  // libraries: with one, the repeated headers would name the current library and start no new
  // section.
  for (int round = 0; round < 3; ++round) {
    for (int library = 0; library < libraries; ++library) {
      std::string name = std::to_string(library);
      std::string header = "[1] Lib: " + name;
      std::string entry = "round " + std::to_string(round) + " of " + name;
      turns.catalog += Lines({header, entry});
      turns.expected_stdout += Progress({name});
      // Appends, so the three rounds stand in the file in catalog order: F.L0 holds "round 0 of
      // 0", then "round 1 of 0", then "round 2 of 0", each after an empty line and its header.
      turns.expected_files["F.L" + name] += Section({header, entry});
    }
  }
  turns.expected_stdout += kDone;
  turns.expected_files["F.CAT"] = turns.catalog;
  return turns;
}

// A file an earlier run left is replaced by its new version at the end of
// the run: a symbolic link stays a link, its target gets the new text and
// keeps its permissions.
TEST(LibcutTest, ReplacedFileKeepsItsLinkAndMode) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "F.CAT", kOneTwoOne);
  ASSERT_EQ(mkdir((dir / "kept").c_str(), 0755), 0);
  testkit::WriteFile(dir / "kept/one.txt", "earlier run\r\n");
  // 0640 differs from the 0644 a new file commonly gets, so a replacement made without copying the
  // permissions would be noticed.
  ASSERT_EQ(chmod((dir / "kept/one.txt").c_str(), 0640), 0);
  // A relative link target is resolved from the directory of the link, so this leads to
  // kept/one.txt inside the test directory, wherever that lies.
  ASSERT_EQ(symlink("kept/one.txt", (dir / "F.L1").c_str()), 0);
  testkit::RunResult result = testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path()});
  EXPECT_EQ(result.exit_code, 0);
  struct stat st;
  // lstat looks at the link itself, while stat below follows it. Were the link replaced by a plain
  // file, only lstat would tell.
  ASSERT_EQ(lstat((dir / "F.L1").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat((dir / "kept/one.txt").c_str(), &st), 0);
  // The mask drops the file type from st_mode and keeps the permission bits with setuid, setgid
  // and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Compares the whole tree, so a temporary file or a journal left behind would fail the test.
  // F.L1 is not in the list: as a link it has been checked above, and its text is that of
  // kept/one.txt.
  EXPECT_EQ(testkit::ReadTree(dir.path()),
            (std::map<std::string, std::string>{
                {"F.CAT", kOneTwoOne},
                {"F.L2", Section({"[70001,102]  Lib: 2", "GIFS.TXT/asc  03-Mar-92  800  Accesses: 3"})},
                {"kept/one.txt", Section({"[70001,101]  Lib: 1", "PKZ.TXT/asc  02-Mar-92  1200  Accesses: 12",
                                          "    Packing notes."}) +
                                     Section({"[70001,103]  Lib: 1", "LATE.TXT/asc  04-Mar-92  99  Accesses: 1"})}}));
}

// More libraries than buffers, in turns.
TEST(LibcutTest, ManyLibrariesInTurns) {
  // 150 is well past the 64 libraries from which the write blocks get smaller, so the blocks
  // change size during the first round, with two more rounds still to be appended.
  InTurns turns = LibrariesInTurns(150);
  testkit::RunCase(LIBCUT_BIN, {.name = "150 libraries, three rounds",
                                .files = {{"F.CAT", turns.catalog}},
                                .arguments = {"F"},
                                .expected_stdout = turns.expected_stdout,
                                .expected_files = turns.expected_files,
                                .exact_tree = true});
}

// With few descriptors, files are closed and opened again in turns, and the
// files are the same; also when each replaces an earlier run's file, whose
// new version is written beside it.
TEST(LibcutTest, LowOpenFileLimit) {
  // 30 libraries cannot all stay open under the limit of 12 set below, which also counts standard
  // input, output and error and the catalog.
  InTurns turns = LibrariesInTurns(30);
  testkit::TempDir dir;
  testkit::WriteFile(dir / "F.CAT", turns.catalog);
  // Both runs use the same directory, so the second finds the library files of the first.
  // Appending to them instead of replacing them would double their text.
  for (const char* run : {"first", "second"}) {
    // The limit is set in the shell and stays in force across exec, so it holds for libcut but not
    // for the test process.
    testkit::RunResult result = testkit::Run("/bin/sh", {"-c", "ulimit -n 12 && exec \"$0\" F", LIBCUT_BIN},
                                             {.working_directory = dir.path()});
    EXPECT_EQ(testkit::Printable(result.stdout_bytes), testkit::Printable(turns.expected_stdout)) << run;
    EXPECT_EQ(result.exit_code, 0) << run;
    EXPECT_EQ(testkit::ReadTree(dir.path()), turns.expected_files) << run;
  }
}

// A file this run wrote that cannot be opened again ends the run: it is
// never made anew, so the sections written to it earlier stay, and so do
// those of every other file.
TEST(LibcutTest, FailedReopenEndsTheRun) {
  InTurns turns = LibrariesInTurns(30);
  for (const char* fault : {"open:40:eio", "open:100:eio"}) {
    SCOPED_TRACE(fault);
    testkit::TempDir dir;
    testkit::WriteFile(dir / "F.CAT", turns.catalog);
    testkit::RunResult result =
        testkit::Run("/bin/sh", {"-c", "ulimit -n 12 && exec \"$0\" F", LIBCUT_BIN},
                     {.working_directory = dir.path(), .environment = {{"TELVO_FAULT", fault}}});
    EXPECT_EQ(result.exit_code, 1);
    const std::string kMessage = "Error opening output file\r\n";
    ASSERT_GE(result.stdout_bytes.size(), kMessage.size());
    ASSERT_EQ(result.stdout_bytes.substr(result.stdout_bytes.size() - kMessage.size()), kMessage);
    EXPECT_TRUE(result.stderr_bytes.starts_with("libcut: F.L") &&
                result.stderr_bytes.ends_with(": Input/output error\n")) << result.stderr_bytes;
    // The sections before the one whose file failed to open, in full.
    std::string shown = result.stdout_bytes.substr(0, result.stdout_bytes.size() - kMessage.size());
    ASSERT_EQ(shown, turns.expected_stdout.substr(0, shown.size()));
    std::size_t sections = 0;
    for (std::size_t at = 0; (at = shown.find("\rProcessing lib ", at)) != std::string::npos; ++at) ++sections;
    ASSERT_GT(sections, 30u);  // a reopen, not a first opening
    std::map<std::string, std::string> expected = {{"F.CAT", turns.catalog}};
    for (std::size_t section = 0; section + 1 < sections; ++section) {
      std::string name = std::to_string(section % 30);
      expected["F.L" + name] +=
          Section({"[1] Lib: " + name, "round " + std::to_string(section / 30) + " of " + name});
    }
    EXPECT_EQ(testkit::ReadTree(dir.path()), expected);
  }
}

TEST(LibcutTest, SecondRunGivesTheSameFiles) {
  testkit::TempDir dir;
  // Libraries ABC and 30 take turns, and 1 and 2 come back too, so each library file is appended
  // to within one run. A second run must tell that from text left by the first.
  const std::string catalog = kOneTwoOne + Lines({"[1] Lib: ABC", "a", "[1] Lib: 30", "b", "[1] Lib: ABC", "c",
                                                  "[1] Lib: 30", "d", "[1] Lib: 2", "e"});
  testkit::WriteFile(dir / "FORUM.CAT", catalog);
  testkit::RunResult first = testkit::Run(LIBCUT_BIN, {"FORUM"}, {.working_directory = dir.path()});
  ASSERT_EQ(first.exit_code, 0);
  std::map<std::string, std::string> after_first = testkit::ReadTree(dir.path());
  // FORUM.CAT and the library files for 1, 2, ABC and 30.
  EXPECT_EQ(after_first.size(), 5u);
  testkit::RunResult second = testkit::Run(LIBCUT_BIN, {"FORUM"}, {.working_directory = dir.path()});
  EXPECT_EQ(testkit::Printable(second.stdout_bytes), testkit::Printable(first.stdout_bytes));
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(testkit::ReadTree(dir.path()), after_first);
}

// The splitting rules written plainly, line by line, as a model for the
// program's bulk copying: catalogs of random lines, long lines, lone CRs and
// LFs and headers, large enough to cross many read-buffer boundaries.
std::map<std::string, std::string> ModelSplit(const std::string& catalog, const std::string& stem) {
  std::map<std::string, std::string> files;      // by lower-case name
  std::map<std::string, std::string> spellings;  // the name first used
  std::optional<std::string> current;
  std::string key;
  std::size_t at = 0;
  std::size_t text_end = catalog.find('\x1A');
  if (text_end == std::string::npos) text_end = catalog.size();
  while (at < text_end) {
    std::size_t cr = catalog.find('\r', at);
    std::size_t line_end = cr == std::string::npos || cr > text_end ? text_end : cr;
    std::string line = catalog.substr(at, std::min<std::size_t>(line_end - at, 255));
    at = line_end + 1;
    if (line_end < text_end && at < text_end && catalog[at] == '\n') ++at;
    std::size_t marker = line.find("Lib:");
    if (line.size() >= 2 && line[0] == '[' && std::isdigit(static_cast<unsigned char>(line[1])) &&
        marker != std::string::npos) {
      std::string library = line.substr(marker + 4);
      while (!library.empty() && static_cast<unsigned char>(library.front()) <= 32) library.erase(0, 1);
      while (!library.empty() && static_cast<unsigned char>(library.back()) <= 32) library.pop_back();
      library = library.substr(0, 79);
      if (library.empty()) {
        current.reset();  // a header without a name: copied nowhere
      } else if (!current || *current != library) {
        current = library;
        std::string name = stem + LibraryExtension(library);
        key = name;
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        spellings.emplace(key, name);
        files[key] += "\r\n";
      }
    }
    if (current) files[key] += line + "\r\n";
  }
  std::map<std::string, std::string> by_name;
  for (const auto& [lower, bytes] : files) by_name[spellings[lower]] = bytes;
  return by_name;
}

TEST(LibcutTest, RandomCatalogsMatchASimpleModel) {
  // Chosen to collide or need care: abc and ABC share a file, as do 1234 and 123; "..\x" needs its
  // characters replaced, the empty name gives the bare L, and "  7  " has to be trimmed.
  const std::vector<std::string> libraries = {"1", "2", "21", "ABC", "abc", "..\\x", "", "  7  ", "1234", "123"};
  for (unsigned seed = 1; seed <= 3; ++seed) {
    // A fixed seed makes the same catalog on each run of the test, so a failure reported with its
    // seed can be repeated.
    std::mt19937 random(seed);
    auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    std::string catalog = "preamble\r\n";
    while (catalog.size() < 700000) {
      unsigned kind = below(100);
      // Of 100 lines about 15 are headers, 2 are long and 83 are random characters, so sections
      // are mostly short and change often.
      if (kind < 15) {
        catalog += "[" + std::to_string(below(10)) + "] Lib:" + std::string(below(3), ' ') +
                   libraries[below(static_cast<unsigned>(libraries.size()))];
      } else if (kind < 17) {
        // Lengths from 250 to 269 fall on both sides of the cut.
        catalog += std::string(250 + below(20), 'L');  // around the 255-character cut
      } else {
        for (unsigned n = below(80); n > 0; --n) {
          // The pool has no L, so a random line cannot hold "Lib:" and become a header by chance.
          // It does have LF, which stays in the line, or joins a lone CR when it comes first on
          // the next line. The size less one leaves out the closing NUL.
          const char pool[] = "abc [19:\\/.\n\x80\xFF";
          catalog += pool[below(sizeof pool - 1)];
        }
      }
      catalog += below(50) == 0 ? "\r" : "\r\n";
    }
    // One catalog ends in a Ctrl-Z with a valid header behind it: library 3 must get no file, and
    // the line cut short by the Ctrl-Z still counts.
    if (seed == 3) catalog += "[1] Lib: 2\r\nbefore the end\x1A[1] Lib: 3\r\nhidden\r\n";
    std::map<std::string, std::string> expected = ModelSplit(catalog, "F.");
    expected["F.CAT"] = catalog;
    testkit::TempDir dir;
    testkit::WriteFile(dir / "F.CAT", catalog);
    testkit::RunResult result = testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path()});
    EXPECT_EQ(result.exit_code, 0) << "seed " << seed;
    std::map<std::string, std::string> actual = testkit::ReadTree(dir.path());
    // With the count equal and every expected file found below, the two sets are the same.
    // Comparing them this way keeps hundreds of kilobytes out of a failure message.
    EXPECT_EQ(actual.size(), expected.size()) << "seed " << seed;
    for (const auto& [name, bytes] : expected) {
      // count comes first because actual[name] would add an empty entry for a missing file.
      EXPECT_TRUE(actual.count(name) && actual[name] == bytes) << "seed " << seed << ", file " << name;
    }
  }
}

}  // namespace

// More text waits than the write blocks hold, so files are written out to
// make room all through the run, while the blocks get smaller as libraries
// come: many libraries with short sections (down to the smallest blocks),
// fewer with short sections (written in pieces that end at aligned sizes,
// the rest waiting on in a block partly written), and few with long ones
// (text written straight from the catalog). All against the model.
TEST(LibcutTest, TextBeyondTheWriteBlocksMatchesTheModel) {
  struct Shape {
    const char* name;
    unsigned libraries;
    unsigned longest_section;  // lines
  };
  for (const Shape& shape : {Shape{"1100 libraries, short sections", 1100, 12},
                             Shape{"36 libraries, short sections (writes end aligned)", 36, 12},
                             Shape{"40 libraries, long sections", 40, 1500}}) {
    SCOPED_TRACE(shape.name);
    std::mt19937 random(shape.libraries);
    auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    std::string catalog;
    while (catalog.size() < 6000000) {
      unsigned library = below(shape.libraries);
      catalog += "[1] Lib: " + std::string(1, static_cast<char>('A' + library / 100)) + std::to_string(library % 100 + 10) +
                 "\r\n";
      for (unsigned n = below(shape.longest_section); n > 0; --n) catalog += std::string(below(120), 'a' + n % 26) + "\r\n";
    }
    std::map<std::string, std::string> expected = ModelSplit(catalog, "F.");
    expected["F.CAT"] = catalog;
    testkit::TempDir dir;
    testkit::WriteFile(dir / "F.CAT", catalog);
    testkit::RunResult result = testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path()});
    EXPECT_EQ(result.exit_code, 0);
    std::map<std::string, std::string> actual = testkit::ReadTree(dir.path());
    EXPECT_EQ(actual.size(), expected.size());
    for (const auto& [name, bytes] : expected) EXPECT_TRUE(actual.count(name) && actual[name] == bytes) << name;
  }
}

// Many new files, each begun with a section long enough to be written
// straight from the catalog: the journal's records of the files begun
// before the first write are made durable together, not one sync per file.
TEST(LibcutTest, NewFilesShareTheJournalSyncs) {
  constexpr int kLibraries = 40;
  std::string catalog;
  for (int round = 0; round < 2; ++round) {
    for (int library = 0; library < kLibraries; ++library) {
      catalog += "[1] Lib: " + std::to_string(library) + "\r\n";
      for (int line = round == 0 ? 400 : 2; line > 0; --line) catalog += std::string(100, 'a' + line % 26) + "\r\n";
    }
  }
  std::map<std::string, std::string> expected = ModelSplit(catalog, "F.");
  expected["F.CAT"] = catalog;
  testkit::TempDir dir;
  testkit::WriteFile(dir / "F.CAT", catalog);
  testkit::RunResult result =
      testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path(), .environment = {{"TELVO_FAULT", "report"}}});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(testkit::ReadTree(dir.path()), expected);
  std::map<std::string, unsigned long long> counts = testkit::FaultCounts(result.stderr_bytes);
  EXPECT_LT(counts["fsync"], 8u) << result.stderr_bytes;
}

// One write fails (the system says the disk is full, and takes the next
// write again): the run stops with the message and no file has a gap: each
// holds the start of its text, and the text a write from the pool held
// back for an aligned end is not written after the failure.
TEST(LibcutTest, AFailedWriteLeavesNoGap) {
  std::mt19937 random(36);
  std::string catalog;
  while (catalog.size() < 8000000) {
    catalog += "[1] Lib: " + std::to_string(random() % 36) + "\r\n";
    for (unsigned n = random() % 12; n > 0; --n) catalog += std::string(random() % 120, 'a' + n % 26) + "\r\n";
  }
  const std::map<std::string, std::string> whole = ModelSplit(catalog, "F.");
  for (const char* fault : {"write:60", "write:75", "write:90"}) {
    SCOPED_TRACE(fault);
    testkit::TempDir dir;
    testkit::WriteFile(dir / "F.CAT", catalog);
    testkit::RunResult result =
        testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path(), .environment = {{"TELVO_FAULT", fault}}});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.stdout_bytes.ends_with("Error writing output file\r\n"));
    ASSERT_TRUE(result.stderr_bytes.starts_with("libcut: F.L") &&
                result.stderr_bytes.ends_with(": No space left on device\n")) << result.stderr_bytes;
    const std::string failed = result.stderr_bytes.substr(8, result.stderr_bytes.find(':', 8) - 8);
    std::map<std::string, std::string> files = testkit::ReadTree(dir.path());
    EXPECT_EQ(files["F.CAT"], catalog);
    files.erase("F.CAT");
    ASSERT_TRUE(files.count(failed)) << failed;
    for (const auto& [name, bytes] : files) {
      ASSERT_TRUE(whole.count(name)) << name;
      EXPECT_TRUE(whole.at(name).starts_with(bytes)) << name;
    }
    EXPECT_LT(files[failed].size(), whole.at(failed).size());
  }
}

namespace {

// Library files of the user's own in a folder of root's (0755), which the
// user may not write: F.CAT (root's) and the earlier run's F.L1 and F.L2.
void SharedCatalogFolder(const testkit::TempDir& folder, const testkit::OtherUser& user) {
  testkit::WriteFile(folder / "F.CAT", kOneTwoOne);
  testkit::WriteFile(folder / "F.L1", Lines({"an earlier run's first library, longer than the new one", "x", "y",
                                             "z", "and more"}));
  testkit::WriteFile(folder / "F.L2", "short");
  for (const char* name : {"F.L1", "F.L2"}) {
    ASSERT_EQ(chown((folder / name).c_str(), user.uid(), user.uid()), 0);
    ASSERT_EQ(chmod((folder / name).c_str(), 0600), 0);
  }
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
}

using testkit::RunAs;

bool StateFolderEmpty(const testkit::OtherUser& user) {
  std::error_code ignored;
  return std::filesystem::directory_iterator(user.StateFolder(), ignored) == std::filesystem::directory_iterator();
}

// A whole run of libcut on a SharedCatalogFolder: the files before and after
// it, and the number of calls the run makes (enough to kill it at many
// points, or the measuring fails).
struct InPlaceRewrite {
  std::map<std::string, std::string> old_files;
  std::map<std::string, std::string> new_files;
  unsigned long long calls = 0;
};

void MeasureInPlaceRewrite(InPlaceRewrite* rewrite) {
  rewrite->new_files = OneTwoOneFiles("F.");
  rewrite->new_files["F.CAT"] = kOneTwoOne;
  testkit::OtherUser user;
  testkit::TempDir dir;
  SharedCatalogFolder(dir, user);
  rewrite->old_files = testkit::ReadTree(dir.path());
  testkit::RunResult counted = RunAs(user, LIBCUT_BIN, {"F"}, dir.path(), "report");
  ASSERT_EQ(counted.exit_code, 0);
  rewrite->calls = testkit::FaultCallTotal(counted.stderr_bytes);
  ASSERT_GT(rewrite->calls, 20u);
}

}  // namespace

// Killed at each call of the run in turn: a run that only rolls back (bookord
// on a book that is not there) finds both library files old, or (once the
// commit was made) both new, never one of each; libcut run again then gives
// the complete files; nothing is left behind.
TEST(LibcutTest, AKillAnywhereInAnInPlaceRewriteLeavesOldOrNewFiles) {
  if (!testkit::OtherUser::Available()) GTEST_SKIP() << "running libcut as another user needs root and setpriv";
  InPlaceRewrite rewrite;
  ASSERT_NO_FATAL_FAILURE(MeasureInPlaceRewrite(&rewrite));
  int torn = 0;
  int rolled_back = 0;
  int kept = 0;
  for (unsigned long long n = 1; n <= rewrite.calls; ++n) {
    SCOPED_TRACE("killed at call " + std::to_string(n));
    testkit::OtherUser user;
    testkit::TempDir dir;
    SharedCatalogFolder(dir, user);
    testkit::RunResult killed = RunAs(user, LIBCUT_BIN, {"F"}, dir.path(), "any:" + std::to_string(n) + ":kill");
    ASSERT_EQ(killed.signal, SIGKILL);
    std::map<std::string, std::string> left = testkit::ReadTree(dir.path());
    if (left != rewrite.old_files && left != rewrite.new_files) ++torn;
    RunAs(user, BOOKORD_BIN, {"NOBOOK.DB"}, dir.path());
    std::map<std::string, std::string> recovered = testkit::ReadTree(dir.path());
    if (recovered == rewrite.old_files) ++rolled_back;
    else if (recovered == rewrite.new_files) ++kept;
    else ADD_FAILURE() << "neither the old files nor the new ones";
    EXPECT_TRUE(StateFolderEmpty(user));
    testkit::RunResult again = RunAs(user, LIBCUT_BIN, {"F"}, dir.path());
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(testkit::ReadTree(dir.path()), rewrite.new_files);
    EXPECT_TRUE(StateFolderEmpty(user));
  }
  EXPECT_GT(torn, 0);
  EXPECT_GT(rolled_back, 0);
  EXPECT_GT(kept, 0);
}

// Many earlier library files rewritten in place under a low open-file limit,
// libraries taking turns: the same files as with descriptors to spare (the
// copies in the state folder cost the run no descriptor while it works).
TEST(LibcutTest, ManyFilesRewrittenInPlaceUnderALowOpenFileLimit) {
  if (!testkit::OtherUser::Available()) GTEST_SKIP() << "running libcut as another user needs root and setpriv";
  InTurns turns = LibrariesInTurns(30);
  testkit::OtherUser user;
  testkit::TempDir dir;
  for (const auto& [name, bytes] : turns.expected_files) {
    testkit::WriteFile(dir / name, name == "F.CAT" ? bytes : "an earlier run's " + name + "\r\n");
    if (name != "F.CAT") {
      ASSERT_EQ(chown((dir / name).c_str(), user.uid(), user.uid()), 0);
    }
  }
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  std::vector<std::string> command = user.Arguments(LIBCUT_BIN, {"F"});
  command.insert(command.begin(), {"-c", "ulimit -n 16 && exec \"$0\" \"$@\"", testkit::OtherUser::kSetpriv});
  testkit::RunResult result =
      testkit::Run("/bin/sh", command, {.working_directory = dir.path(), .environment = user.Environment()});
  EXPECT_EQ(testkit::Printable(result.stdout_bytes), testkit::Printable(turns.expected_stdout));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(testkit::ReadTree(dir.path()), turns.expected_files);
  EXPECT_TRUE(StateFolderEmpty(user));
}

// SIGTERM at each call of a run that rewrites files in place (the run
// stopped there, then ended by the signal): the files are all old or all
// new, and the run leaves nothing behind, in the folder or the state folder,
// before any other run has looked.
TEST(LibcutTest, ASignalAnywhereInAnInPlaceRewriteLeavesNothingBehind) {
  if (!testkit::OtherUser::Available()) GTEST_SKIP() << "running libcut as another user needs root and setpriv";
  InPlaceRewrite rewrite;
  ASSERT_NO_FATAL_FAILURE(MeasureInPlaceRewrite(&rewrite));
  for (unsigned long long n = 1; n <= rewrite.calls; ++n) {
    SCOPED_TRACE("stopped and ended at call " + std::to_string(n));
    testkit::OtherUser user;
    testkit::TempDir dir;
    SharedCatalogFolder(dir, user);
    auto environment = user.Environment();
    environment["TELVO_FAULT"] = "any:" + std::to_string(n) + ":stop";
    testkit::StartedProgram run(testkit::OtherUser::kSetpriv, user.Arguments(LIBCUT_BIN, {"F"}),
                                {.working_directory = dir.path(), .environment = environment});
    auto stopped = [&] {
      std::string stat_line = testkit::ReadFile("/proc/" + std::to_string(run.pid()) + "/stat").value_or("");
      std::size_t after_name = stat_line.rfind(") ");
      return after_name != std::string::npos && stat_line.compare(after_name + 2, 1, "T") == 0;
    };
    for (int i = 0; i < 2000 && !stopped() && run.Running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(stopped());
    run.Signal(SIGTERM);
    run.Signal(SIGCONT);
    int status = run.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    std::map<std::string, std::string> left = testkit::ReadTree(dir.path());
    EXPECT_TRUE(left == rewrite.old_files || left == rewrite.new_files);
    EXPECT_TRUE(StateFolderEmpty(user));
  }
}
