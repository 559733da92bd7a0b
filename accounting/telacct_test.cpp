// End-to-end runs of telacct in a fresh directory: whole stdout, exit code
// and files compared byte for byte.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "accounting/host_table.h"
#include "accounting/rates_file.h"
#include "testkit/private_root.h"
#include "testkit/testkit.h"

namespace {

// Runs the built telacct program in small made-up directories and compares its output, byte for
// byte, with reports spelled out here. Constants hold the messages, a February 1992 log and the
// report it must give; helpers build the binary host table and rates file and join text with CR
// LF. Many tests hand a table of cases to RunCases; the others call testkit or the terminal helper
// themselves, because they need a shell, another user, a changed root or a pseudo-terminal. The
// host table, the February log and its report belong together: a change to one alters totals that
// many tests check.
const std::string kBanner = "TELACCT 1.1 (14-Mar-92) - Accounting log utility for Telvo\r\n\r\n";
// The same message is expected whether HOSTS.DB is absent, unreadable, a folder or cut short in
// its last record. Only the line on standard error tells these apart.
const std::string kHostsMissing = "HOSTS.DB not found.  TELACCT must be run from the TELVO directory\r\n";
// Expected for an absent, unreadable or too short TELVO.RAT. It follows the banner directly,
// without the parsing line, so the rates have to be read before the log is parsed.
const std::string kRatesMissing = "TELVO.RAT not found.  Run \"TELACCT /R\" to generate rates file\r\n";
// Goes with exit code 1 and is expected even in a directory without HOSTS.DB, so the arguments are
// judged before any file is opened.
const std::string kSyntax =
    "Syntax: TELACCT {/R} {logfile pathname}\r\n"
    "   /R - Update online connect/communications charge rates\r\n"
    "   If no filename is provided, TELACCT uses the current month's log file.\r\n";
// Expected once the host table, the log and the rates have all been opened. Its absence from an
// expected output therefore means the run stopped before the first log line, or that a script
// format was asked for.
const std::string kParsing = "Parsing log file...\r\n";

// The caller passes the name as the program shows it: with its ASCII letters upper-cased for a
// plain argument ("FEB-92.LOG" for feb-92), but unchanged for a name given with --log.
std::string NotFound(const std::string& log_name) {
  return log_name + " not found.  TELACCT must be run from the TELVO directory\r\n";
}

// Lines joined with CR LF after each.
std::string Lines(const std::vector<std::string>& lines) {
  // The last line gets its CR LF too, and an empty string in the list becomes a blank line. An
  // empty list gives empty text.
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// One entry for HostsDb. It has no number of its own, because a host's number is its place in the
// table, counted from 1.
struct Host {
  // Line speed in bits per second, which picks the rate tier. The expected costs show 300 with a
  // tier of its own, 1200 and 2400 priced alike, and other values such as 4800 or 0 priced as
  // 9600.
  int speed;
  std::string name;
};

// Packs the hosts one record after another with no header, so the file is 511 bytes per host and
// an empty list gives an empty file, which is a valid table without names. Tests rely on that
// fixed size to cut a record short or to patch one deep inside the table.
std::string HostsDb(const std::vector<Host>& hosts) {
  std::string bytes;
  for (const Host& host : hosts) {
    // The record keeps the speed in 16 bits, so the cast drops anything above 65535; the speeds
    // used here reach 9600.
    bytes += HostRecord(HostEntry{static_cast<std::uint16_t>(host.speed), host.name}, '\xA5');
  }
  return bytes;
}

// Gives the rates as they lie on disk, by default the built-in ones. The result is exactly one
// record of 104 bytes, so a test can take a prefix for a damaged file or append bytes to check
// that the surplus is ignored.
std::string RatesBytes(const RatesRecord& rates = DefaultRates()) {
  std::uint8_t bytes[kRatesRecordSize];
  EncodeRates(rates, bytes);
  // The length is passed explicitly because the record is binary: building the string from the
  // pointer alone would stop at the first zero byte.
  return std::string(reinterpret_cast<char*>(bytes), kRatesRecordSize);
}

// The order gives the numbers the log refers to: "(1)" is Telvo Information Service and "(4)" is
// Old Town Line. The log's own spelling, such as "Harbor" or "Metro", never reaches the report;
// the name comes from here.
const std::string kHosts = HostsDb({{2400, "Telvo Information Service"},
                                    {1200, "Harbor BBS"},
                                    {9600, "Metro Data Exchange"},
                                    {300, "Old Town Line"}});

// February 1992: the 1st, 8th, 15th, 22nd and 29th are Saturdays.
const std::string kFebruaryLog = Lines({
    "; Telvo connection log for February 1992",
    "! 00:10:00",  // no host yet: dropped
    "$ Telvo (1) 03-Feb-92 09:15:00",
    "! 00:47:12",
    "%ABCFORUM 00:12:34",
    " XYZFORUM 00:05:00",
    "@ Manual terminal session 00:05:10",
    "$ Harbor BBS (2) 08-Feb-92 12:00:00",  // Saturday: non-prime
    "! 01:00:10",
    "$ Metro (3) 10-Feb-92 18:59:30",  // prime for all two hours
    "! 02:00:00",
    "$ Metro again 10-Feb-92 19:00:01",  // no host number: still host 3, now non-prime
    "! 00:00:11",
    "%abcforum 0:01:00",  // a time of 7 characters counts 0, the forum is still listed
    "$ Old Town (4) 11-Feb-92 07:59:59",
    "! 00:59:11",
    "$ Telvo (1) 12-Feb-92 08:00:00",
    "! 00:00:10",
    "! 00:0x:00",  // unreadable: adds nothing
    "$ Nowhere (0) 13-Feb-92 10:00:00",
    "! 00:30:00",  // host 0: dropped
    "$ Harbor (2) 14-Feb-92 19:00:00",
    "! 00:01:00",
    "$ Harbor (x) 16-Feb-92 10:00:00",  // Sunday; (x) keeps host 2
    "! 00:20:30",
    "$ Unlisted (7) 17-Feb-92 10:00:00",
    "! 00:02:00",
    "%ABCFORUM 00:30:00",
    "%XYZFORUM 00:6x:00",  // unreadable: adds nothing
    "%DEF",
    "# not a line kind",
    "",
    "@ 00:01:00",
    "@ late 99:99:99",  // unreadable: adds nothing
    "!bad",
    "$ Metro (3) 3x-Feb-92 10:00:00",  // unreadable date: the time alone decides
    "! Connect time 00:15:00",
    "$ Metro (3) 18-Feb-92 1x:00:00",  // unreadable start time: non-prime
    "! 00:03:00",
    "%A_VERY_LONG_FORUM_NAME_X 00:01:00",
    "%A_VERY_LONG_FORUM_NAME_Y 00:02:00",
});

// Costs go by whole minutes of a row's total, and a rest of more than 10 seconds counts as one
// more minute. Telvo has 47:12 + 0:10 = 47:22, billed as 48 minutes at 12.80 an hour, which is
// 10.24. Rounding each connection by itself would bill Harbor's non-prime 1:00:10 and 20:30 as 60
// + 21 minutes too, but Metro's 3:11 must become 4 minutes: 4 x 0.38 = 1.52. The two Metro
// connections around 19:00 show that the start time alone decides between prime and non-prime.
const std::string kFebruaryReport = Lines({
    "Total time spent online this log:  5:28:24",
    "Non-auto time (manual term, etc):     6:10",
    "",
    "Time by host:                                Prime     Cost   NonPrime   Cost",
    "  Telvo Information Service                    47:22   10.24         0    0.00",
    "  Harbor BBS                                    1:00    0.21   1:20:40   17.28",
    "  Metro Data Exchange                        2:15:00   51.30      3:11    1.52",
    "  Old Town Line                                    0    0.00     59:11    6.30",
    "  <Unknown>                                     2:00    0.76         0    0.00",
    "                                          -------------------------------------",
    "Totals:                                      3:05:22   62.51   2:23:02   25.10",
    "Total cost this log: $87.61",
    "",
    "Time by forum:",
    "  ABCFORUM                 42:34       XYZFORUM                  5:00",
    "  abcforum                     0       A_VERY_LONG_FORUM_NA      3:00",
});

// A log without usable lines still prints every heading, the rule and the totals, but no host or
// forum rows. A zero time shows as a bare 0, not as 0:00.
const std::string kEmptyReport = Lines({
    "Total time spent online this log:        0",
    "Non-auto time (manual term, etc):        0",
    "",
    "Time by host:                                Prime     Cost   NonPrime   Cost",
    "                                          -------------------------------------",
    "Totals:                                            0    0.00         0    0.00",
    "Total cost this log: $0.00",
    "",
    "Time by forum:",
});

// The log telacct reads when no name is given: this month's, e.g. Mar-92.LOG.
std::string ThisMonthsLog() {
  // A fixed table keeps the month names English; strftime with %b would follow the process's
  // locale and could give a name the program does not look for.
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // Local time, not UTC, so near the turn of a month the name follows the time zone of the
  // machine. localtime_r fills the caller's struct instead of a shared static one.
  localtime_r(&now, &local);
  char name[16];
  // tm_year counts from 1900, so 1992 is 92 and 2005 is 105, which the remainder turns into 05.
  // The result has 10 characters plus the terminating zero and fits the buffer.
  std::snprintf(name, sizeof name, "%s-%02d.LOG", kMonths[local.tm_mon], local.tm_year % 100);
  return name;
}

// The same lines with LF line ends.
std::string UnixLines(const std::string& text) {
  // Drops every CR, not only those before an LF. That equals a change of line ends as long as the
  // text has no CR elsewhere, which holds for the logs passed in.
  std::string unix_text;
  for (char c : text) {
    if (c != '\r') unix_text += c;
  }
  return unix_text;
}

std::string Upper(std::string text) {
  // toupper is defined only for values of an unsigned char and EOF, so a byte such as 0xC3,
  // negative where char is signed, has to be converted first. The conversion in Lower has the same
  // reason.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Runs each case on the telacct binary in turn. The path is fixed here, so a test that needs
// another program in front, such as the shell or setpriv, has to call testkit::Run itself.
void RunCases(const std::vector<testkit::Case>& cases) {
  for (const testkit::Case& test_case : cases) testkit::RunCase(TELACCT_BIN, test_case);
}

// Checks how arguments become a log name: default name, extension, letter case, separators,
// several names and switches. Most cases use an empty log, whose report is short; where two
// candidate files exist, one holds the February log and the other is empty, so the report tells
// which was read.
TEST(Telacct, CommandLine) {
  // Worked out once for the whole table, so the file created and the name expected agree. The
  // program computes its default name by itself from the clock.
  const std::string log = ThisMonthsLog();
  std::map<std::string, std::string> all = {{"HOSTS.DB", kHosts}, {"TELVO.RAT", RatesBytes()}};
  // Adds the host table and rates to a case's own files. map::insert leaves existing keys alone,
  // so a case that supplies its own HOSTS.DB would keep it. The parameter is a copy, so cases do
  // not affect each other.
  auto with = [&](std::map<std::string, std::string> more) {
    more.insert(all.begin(), all.end());
    return more;
  };
  const std::string report = kBanner + kParsing + kEmptyReport;
  // The names show two treatments of one argument: files are found whatever their ASCII case,
  // while the message shows them upper-cased. An exact match goes first, which the pair feb-92.log
  // and FEB-92.LOG proves in both directions. The long path has 40 + 1 + 40 + 11 = 92 characters.
  RunCases({
      {.name = "this month's log by default",
       .files = with({{log, ""}}),
       .expected_stdout = report},
      {.name = "the default name is looked up in any case",
       .files = with({{Lower(log), ""}}),
       .expected_stdout = report},
      {.name = "a typed name gets the extension LOG and is upper-cased",
       .files = with({{"Feb-92.LOG", ""}}),
       .arguments = {"feb-92"},
       .expected_stdout = report},
      {.name = "an extension is replaced",
       .files = with({{"feb-92.log", ""}}),
       .arguments = {"feb-92.txt"},
       .expected_stdout = report},
      {.name = "a dot in a directory is not an extension; backslashes separate",
       .files = with({{"old.logs/Feb-92.log", ""}}),
       .arguments = {"old.logs\\feb-92"},
       .expected_stdout = report},
      {.name = "the last name wins",
       .files = with({{"A.LOG", ""}}),
       .arguments = {"a.log", "b.log"},
       .expected_stdout = kBanner + NotFound("B.LOG"),
       .expected_exit_code = 1},
      {.name = "other switches are ignored",
       .files = with({{"FEB-92.LOG", ""}}),
       .arguments = {"/X", "feb-92", "-", "/"},
       .expected_stdout = report},
      {.name = "a long name is shown whole",
       .files = all,
       .arguments = {std::string(80, 'a')},
       .expected_stdout = kBanner + NotFound(std::string(80, 'A') + ".LOG"),
       .expected_exit_code = 1},
      {.name = "a relative path of 92 characters is not cut",
       .files = with({{std::string(40, 'd') + "/" + std::string(40, 'e') + "/feb-92.log", kFebruaryLog}}),
       .arguments = {std::string(40, 'd') + "/" + std::string(40, 'e') + "/feb-92.log"},
       .expected_stdout = kBanner + kParsing + kFebruaryReport},
      {.name = "only ASCII letters are upper-cased in a path: UTF-8 names are found",
       .files = with({{"M\xC3\xA4rz-92.LOG", kFebruaryLog}}),
       .arguments = {"M\xC3\xA4rz-92"},
       .expected_stdout = kBanner + kParsing + kFebruaryReport},
      {.name = "a UTF-8 name matches in its ASCII letters",
       .files = with({{"M\xC3\xA4RZ-92.LOG", kFebruaryLog}}),
       .arguments = {"m\xC3\xA4rz-92"},
       .expected_stdout = kBanner + kParsing + kFebruaryReport},
      {.name = "a missing UTF-8 name is shown with its ASCII letters upper-cased",
       .files = all,
       .arguments = {"M\xC3\xA4rz-92"},
       .expected_stdout = kBanner + NotFound("M\xC3\xA4RZ-92.LOG"),
       .expected_exit_code = 1},
      {.name = "a name that exists as typed wins over other spellings",
       .files = with({{"feb-92.log", kFebruaryLog}, {"FEB-92.LOG", ""}}),
       .arguments = {"feb-92.log"},
       .expected_stdout = kBanner + kParsing + kFebruaryReport},
      {.name = "the other spelling, typed, is read",
       .files = with({{"feb-92.log", ""}, {"FEB-92.LOG", kFebruaryLog}}),
       .arguments = {"FEB-92.LOG"},
       .expected_stdout = kBanner + kParsing + kFebruaryReport},
      {.name = "a log with LF line ends gives the report of its CR LF form",
       .files = with({{"FEB-92.LOG", UnixLines(kFebruaryLog)}}),
       .arguments = {"feb-92"},
       .expected_stdout = kBanner + kParsing + kFebruaryReport},
      {.name = "question mark", .arguments = {"?anything"}, .expected_stdout = kBanner + kSyntax, .expected_exit_code = 1},
      {.name = "slash question mark", .files = all, .arguments = {"feb-92", "/?"}, .expected_stdout = kBanner + kSyntax,
       .expected_exit_code = 1},
      {.name = "dash question mark", .arguments = {"-?", "/R"}, .expected_stdout = kBanner + kSyntax, .expected_exit_code = 1},
  });
}

// Absolute paths are paths, also where they start like a switch; they are
// never cut. The directory is a fresh one, so its path is only known here.
TEST(Telacct, AbsolutePaths) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "HOSTS.DB", kHosts);
  testkit::WriteFile(dir / "TELVO.RAT", RatesBytes());
  // A 60-character folder name makes the whole path long, so a fixed-size path buffer in the
  // program would show as a missing file or a shortened message.
  const std::string deep = dir / std::string(60, 'p');
  ASSERT_EQ(::mkdir((dir / "srv").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "srv/telvo").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "records").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  testkit::WriteFile(dir / "srv/telvo/feb-92.log", kFebruaryLog);
  testkit::WriteFile(dir / "records/feb-92.log", kFebruaryLog);
  testkit::WriteFile(deep + "/FEB-92.LOG", kFebruaryLog);
  const std::string report = kBanner + kParsing + kFebruaryReport;
  // These rows stay outside RunCases because the arguments contain the temporary directory's path,
  // which exists only once the test runs.
  struct Row {
    std::string name;
    std::vector<std::string> arguments;
    std::string expected_stdout;
    int expected_exit_code;
  } rows[] = {
      {"an absolute path is read", {dir / "srv/telvo/feb-92.log"}, report, 0},
      {"a path starting /r is not the rates form", {dir / "records/feb-92.log"}, report, 0},
      {"a long absolute path without its extension", {deep + "/feb-92"}, report, 0},
      {"a long absolute path missing is shown whole", {deep + "/mar-92"}, kBanner + NotFound(Upper(deep) + "/MAR-92.LOG"), 1},
      {"/? keeps its meaning", {dir / "records/feb-92.log", "/?"}, kBanner + kSyntax, 1},
  };
  for (const Row& row : rows) {
    // Each row runs in the same directory. That works because these runs only read their files, so
    // no row depends on the one before.
    testkit::RunResult result = testkit::Run(TELACCT_BIN, row.arguments, testkit::RunOptions{.working_directory = dir.path()});
    EXPECT_EQ(result.stdout_bytes, row.expected_stdout) << row.name;
    EXPECT_EQ(result.exit_code, row.expected_exit_code) << row.name;
  }
}

// /R and /? are the program's own switches even where the root folder holds
// R.LOG, RATES.LOG and ?.LOG; another word of one / still reads the log of
// that name there, which shows the run saw those files.
TEST(Telacct, OwnSwitchesWhateverTheRootFolderHolds) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "HOSTS.DB", kHosts);
  testkit::WriteFile(dir / "TELVO.RAT", RatesBytes());
  // Logs placed directly in the root folder, so that "/R" could also be read as the path of R.LOG
  // and "/?" as that of ?.LOG. If the program preferred the file, the February report would appear
  // instead of the expected text.
  const std::map<std::string, std::string> root = {
      {"R.LOG", kFebruaryLog}, {"RATES.LOG", kFebruaryLog}, {"?.LOG", kFebruaryLog}, {"X.LOG", kFebruaryLog}};
  // Reaching this message proves that the form was chosen: it cannot open because standard output
  // is captured and is no terminal. "/Rates" gives it as well, so the rest of the word after the R
  // does not matter.
  const std::string no_form = kBanner +
                              "Error initializing entry screen: 6\r\n"
                              "The rates form needs a terminal: run telacct /R in one.\r\n";
  // The last row is the control. "/X" is no switch of the program, so it must find X.LOG in the
  // root; without that result the other rows could pass merely because the files were not visible.
  struct Row {
    std::vector<std::string> arguments;
    std::string expected_stdout;
    int expected_exit_code;
  } rows[] = {
      {{"/R"}, no_form, 1},
      {{"/r"}, no_form, 1},
      {{"/Rates"}, no_form, 1},
      {{"/?"}, kBanner + kSyntax, 1},
      {{"/X"}, kBanner + kParsing + kFebruaryReport, 0},
  };
  for (const Row& row : rows) {
    std::string why;
    // An empty result means that the private root could not be set up on this machine, with the
    // reason in why. The whole test is then skipped, not failed.
    std::optional<testkit::RunResult> result = testkit::RunWithPrivateRoot(
        TELACCT_BIN, row.arguments, testkit::RunOptions{.working_directory = dir.path()}, root, &why);
    if (!result) GTEST_SKIP() << why;
    // Printable is applied to both sides, so the comparison keeps its meaning while a failure
    // message stays readable.
    EXPECT_EQ(testkit::Printable(result->stdout_bytes), testkit::Printable(row.expected_stdout)) << row.arguments[0];
    EXPECT_EQ(result->exit_code, row.expected_exit_code) << row.arguments[0] << ": " << result->stderr_bytes;
  }
}

// Output that cannot be written is a failure: one line on standard error
// names the reason, and the exit code is 1, also when part of the report
// got out.
TEST(Telacct, StandardOutputThatCannotBeWritten) {
  // The whole text that would be written without a limit; the row with a limit of 300 expects
  // exactly its first 300 bytes in the file.
  const std::string full_report = kBanner + kParsing + kFebruaryReport;
  struct Row {
    std::string name;
    std::string redirect;       // where the shell sends standard output
    long long file_size_limit;  // 0: none
    std::string expected_stderr;
    // Empty for /dev/full, which keeps nothing that could be read back afterwards.
    std::optional<std::string> expected_report;  // report.txt afterwards
  } rows[] = {
      {"a full device", "/dev/full", 0, "telacct: cannot write standard output: No space left on device\n",
       std::nullopt},
      {"a half-written report", "report.txt", 300, "telacct: cannot write standard output: File too large\n",
       full_report.substr(0, 300)},
      {"the syntax help on a full device", "/dev/full", 0,
       "telacct: cannot write standard output: No space left on device\n", std::nullopt},
  };
  // A new directory for each row, so that a report.txt left by one row cannot satisfy another.
  for (const Row& row : rows) {
    testkit::TempDir dir;
    testkit::WriteFile(dir / "HOSTS.DB", kHosts);
    testkit::WriteFile(dir / "TELVO.RAT", RatesBytes());
    testkit::WriteFile(dir / "FEB-92.LOG", kFebruaryLog);
    // The row's name selects the argument: a name containing "syntax" asks for the help, any other
    // runs the February log. Renaming a row can therefore change what it tests.
    const std::string argument = row.name.find("syntax") != std::string::npos ? "?" : "feb-92";
    testkit::RunResult result =
        testkit::Run("/bin/sh", {"-c", "exec \"$0\" \"$1\" > " + row.redirect, TELACCT_BIN, argument},
                     testkit::RunOptions{.working_directory = dir.path(), .file_size_limit = row.file_size_limit});
    EXPECT_EQ(result.exit_code, 1) << row.name;
    EXPECT_EQ(result.stderr_bytes, row.expected_stderr) << row.name;
    if (row.expected_report) {
      EXPECT_EQ(testkit::ReadFile(dir / "report.txt"), *row.expected_report) << row.name;
    }
  }
}

// Runs telacct in `directory` with its standard output on a pseudo-terminal
// in raw mode, so that the bytes arrive as written; returns them.
std::string RunOnTerminal(const std::string& directory, const std::vector<std::string>& arguments,
                          const std::string& lang) {
  // The parent reads the master side and the child writes to the slave side, which it sees as a
  // terminal.
  int master = -1, slave = -1;
  // The text is returned in place of the output, so the caller's comparison fails and shows the
  // cause.
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  // Raw mode switches off output processing; otherwise the terminal would turn each LF into CR LF
  // and the bytes would no longer match the expected report.
  termios mode{};
  ::tcgetattr(slave, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(slave, TCSANOW, &mode);
  // The child gets the terminal only as standard output; its standard input and standard error are
  // those of the test.
  pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    ::dup2(slave, STDOUT_FILENO);
    ::close(slave);
    // _exit ends the child at once without the parent's exit handlers or buffered output, which
    // fork has duplicated. After a failed chdir or execv the terminal carries no report, so the
    // caller's comparison fails.
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_CTYPE");
    ::setenv("LANG", lang.c_str(), 1);
    // execv wants an array of char pointers ended by a null pointer. The pointers refer to
    // TELACCT_BIN and to the strings in arguments, which stay alive until the program is replaced.
    // LC_ALL and LC_CTYPE were removed above because both take precedence over LANG.
    std::vector<char*> argv = {const_cast<char*>(TELACCT_BIN)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(TELACCT_BIN, argv.data());
    ::_exit(127);
  }
  ::close(slave);
  // The parent has closed its own slave descriptor, so once the child ends nobody holds that side
  // and read stops returning data; on Linux it then fails with EIO, which ends the loop like an
  // end of file.
  std::string output;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(master, buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(got));
  ::close(master);
  // Waiting comes after reading: a child with more output than the terminal buffers would block
  // until someone reads it, and waiting first would then never end.
  int status = 0;
  ::waitpid(child, &status, 0);
  return output;
}

// Replaces each occurrence from left to right. The search goes on behind the inserted text, so a
// replacement that contains the searched text is not replaced again. The searched text must not be
// empty, since an empty one is found at every position.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Writes HOSTS.DB with `host` as host 1, the rates, and FEB-92.LOG with a
// minute on it, a minute in forum `first` and ten seconds in `second`; gives
// the report of that log as it is redirected.
std::string WriteOneHostLog(const testkit::TempDir& dir, const std::string& host, const std::string& first,
                            const std::string& second) {
  // The speed of 2400 fixes the price: one minute at 12.80 an hour is 0.21, the amount in the
  // report below.
  testkit::WriteFile(dir / "HOSTS.DB", HostsDb({{2400, host}}));
  testkit::WriteFile(dir / "TELVO.RAT", RatesBytes());
  // The names go into the log as they are. A forum name must not contain a space, because words
  // are split there, and must not exceed 20 bytes, the length at which the report cuts it.
  testkit::WriteFile(dir / "FEB-92.LOG", Lines({"$ x (1) 03-Feb-92 09:15:00", "! 00:01:00", "%" + first + " 00:01:00",
                                                 "%" + second + " 00:00:10"}));
  // The padding is counted in bytes, with the host column 42 wide and the forum column 22. Longer
  // names would make the subtraction wrap around to a huge count. On a terminal each replaced byte
  // becomes one glyph, so callers can derive that output by replacing text and leave the padding
  // alone.
  return kBanner + kParsing + Lines({
      "Total time spent online this log:     1:00",
      "Non-auto time (manual term, etc):        0",
      "",
      "Time by host:                                Prime     Cost   NonPrime   Cost",
      "  " + host + std::string(42 - host.size(), ' ') + "    1:00    0.21         0    0.00",
      "                                          -------------------------------------",
      "Totals:                                         1:00    0.21         0    0.00",
      "Total cost this log: $0.21",
      "",
      "Time by forum:",
      "  " + first + std::string(22 - first.size(), ' ') + "    1:00" + "     " + "  " + second +
          std::string(22 - second.size(), ' ') + "      10",
  });
}

// Host and forum names from the files cannot drive the terminal: their
// control bytes show as stand-ins there; redirected, every byte stays.
TEST(Telacct, ControlBytesFromFilesOnATerminal) {
  testkit::TempDir dir;
  // The literals are split after \x07 and \x7F because a hex escape takes in all hex digits that
  // follow: "\x07B" would be one character, and the D and E of DEL would join \x7F.
  const std::string redirected = WriteOneHostLog(dir, "Evil\x1B[2JHost", "A\x1B]2;x\x07" "B", "\x7F" "DEL");
  testkit::RunResult result = testkit::Run(TELACCT_BIN, {"feb-92"}, testkit::RunOptions{.working_directory = dir.path()});
  EXPECT_EQ(result.stdout_bytes, redirected);
  // Escape becomes a left arrow, bell a bullet and delete a small house, the pictures that the PC
  // character set has for these codes. The rest of the sequences, such as "[2J", stays as plain
  // text.
  const std::string utf8 = Replaced(Replaced(Replaced(redirected, "\x1B", "\u2190"), "\x07", "\u2022"), "\x7F", "\u2302");
  EXPECT_EQ(RunOnTerminal(dir.path(), {"feb-92"}, "C.UTF-8"), utf8);
  // Without UTF-8 there is no way to send those glyphs, so each control byte becomes one question
  // mark and the columns keep their width.
  const std::string plain = Replaced(Replaced(Replaced(redirected, "\x1B", "?"), "\x07", "?"), "\x7F", "?");
  EXPECT_EQ(RunOnTerminal(dir.path(), {"feb-92"}, "C"), plain);
}

// Each failure keeps its DOS message and exit code and names the file and
// the reason on standard error.
// Beyond the control bytes: a bidirectional override in a host name, a C1
// control and a byte that is no UTF-8 in forum names show as the PC's
// glyphs of their bytes in a UTF-8 locale, the C1 bytes as `?` in another;
// redirected, every byte stays.
TEST(Telacct, SteeringCharactersFromFilesOnATerminal) {
  testkit::TempDir dir;
  // The host name holds the three bytes of U+202E, which reverses the display order. The first
  // forum holds the two bytes of U+009B, a one-character form of Escape [, and the second a lone
  // 0x84, which is not valid UTF-8.
  const std::string redirected = WriteOneHostLog(dir, "Rev\xE2\x80\xAE" "tsoH", "CSI\xC2\x9B" "2J", "M\x84RZ");
  testkit::RunResult result = testkit::Run(TELACCT_BIN, {"feb-92"}, testkit::RunOptions{.working_directory = dir.path()});
  EXPECT_EQ(result.stdout_bytes, redirected);
  // Each byte is shown by itself: E2 80 AE gives three glyphs and C2 9B two. The replacements can
  // be nested because no inserted glyph contains a byte sequence that a later step looks for.
  const std::string utf8 = Replaced(Replaced(Replaced(redirected, "\xE2\x80\xAE", "\u0393\u00C7\u00AB"),
                                             "\xC2\x9B", "\u252C\u00A2"),
                                    "\x84", "\u00E4");
  EXPECT_EQ(testkit::Printable(RunOnTerminal(dir.path(), {"feb-92"}, "C.UTF-8")), testkit::Printable(utf8));
  // Only the bytes from 0x80 to 0x9F change here: 0x80, 0x9B and 0x84. Their neighbours E2, AE and
  // C2 pass through as they are.
  const std::string plain = Replaced(Replaced(Replaced(redirected, "\x80", "?"), "\x9B", "?"), "\x84", "?");
  EXPECT_EQ(testkit::Printable(RunOnTerminal(dir.path(), {"feb-92"}, "C")), testkit::Printable(plain));
}

// The order is host table, log, rates: with several files missing, only the first is reported.
// Standard output shows the upper-cased name, while standard error gives the name as typed with
// its extension, so "feb-92" appears as FEB-92.LOG and as feb-92.LOG. A file entry such as
// "HOSTS.DB/x" is the way to make HOSTS.DB a folder.
TEST(Telacct, MissingFilesAreReportedInOrder) {
  const std::string log = ThisMonthsLog();
  // Begins with the colon and ends with the line end, so each case only puts the program's prefix
  // and the file name in front.
  const std::string kNoSuchFile = ": No such file or directory\n";
  // The short host table has four whole records and then 510 bytes, one less than a record, and is
  // refused as a whole although the four could be read. In the last case the redirected standard
  // output keeps the raw bytes of the name, while standard error writes them as \x1B, \x07 and
  // \xE9.
  RunCases({
      {.name = "outside the Telvo directory",
       .files = {{log, ""}, {"TELVO.RAT", RatesBytes()}},
       .expected_stdout = kBanner + kHostsMissing,
       .expected_stderr = "telacct: HOSTS.DB" + kNoSuchFile,
       .expected_exit_code = 1},
      {.name = "no log and no rates: only the log",
       .files = {{"HOSTS.DB", kHosts}},
       .expected_stdout = kBanner + NotFound(log),
       .expected_stderr = "telacct: " + log + kNoSuchFile,
       .expected_exit_code = 1},
      {.name = "no rates",
       .files = {{"HOSTS.DB", kHosts}, {"FEB-92.LOG", kFebruaryLog}},
       .arguments = {"feb-92"},
       .expected_stdout = kBanner + kRatesMissing,
       .expected_stderr = "telacct: TELVO.RAT" + kNoSuchFile,
       .expected_exit_code = 1},
      {.name = "rates file of 50 bytes",
       .files = {{"HOSTS.DB", kHosts}, {"FEB-92.LOG", kFebruaryLog}, {"TELVO.RAT", RatesBytes().substr(0, 50)}},
       .arguments = {"feb-92"},
       .expected_stdout = kBanner + kRatesMissing,
       .expected_stderr = "telacct: TELVO.RAT: shorter than 104 bytes\n",
       .expected_exit_code = 1},
      {.name = "a host table with a short last record",
       .files = {{"HOSTS.DB", kHosts + std::string(510, 'x')}, {"FEB-92.LOG", ""}, {"TELVO.RAT", RatesBytes()}},
       .arguments = {"feb-92"},
       .expected_stdout = kBanner + kHostsMissing,
       .expected_stderr = "telacct: HOSTS.DB: the last record is shorter than 511 bytes\n",
       .expected_exit_code = 1},
      {.name = "a directory is not a host table",
       .files = {{"HOSTS.DB/x", ""}},
       .expected_stdout = kBanner + kHostsMissing,
       .expected_stderr = "telacct: HOSTS.DB: Is a directory\n",
       .expected_exit_code = 1},
      {.name = "a directory is not a log",
       .files = {{"HOSTS.DB", kHosts}, {"FEB-92.LOG/x", ""}, {"TELVO.RAT", RatesBytes()}},
       .arguments = {"feb-92"},
       .expected_stdout = kBanner + NotFound("FEB-92.LOG"),
       .expected_stderr = "telacct: feb-92.LOG: Is a directory\n",
       .expected_exit_code = 1},
      {.name = "a log in a folder that is a file",
       .files = {{"HOSTS.DB", kHosts}, {"old", ""}, {"TELVO.RAT", RatesBytes()}},
       .arguments = {"old/feb-92"},
       .expected_stdout = kBanner + NotFound("OLD/FEB-92.LOG"),
       .expected_stderr = "telacct: old/feb-92.LOG: Not a directory\n",
       .expected_exit_code = 1},
      {.name = "a directory is not a rates file",
       .files = {{"HOSTS.DB", kHosts}, {"FEB-92.LOG", ""}, {"TELVO.RAT/x", ""}},
       .arguments = {"feb-92"},
       .expected_stdout = kBanner + kRatesMissing,
       .expected_stderr = "telacct: TELVO.RAT: Is a directory\n",
       .expected_exit_code = 1},
      {.name = "a name is shown safely",
       .files = {{"HOSTS.DB", kHosts}},
       .arguments = {"a\x1B]0;x\x07\xE9"},
       .expected_stdout = kBanner + NotFound("A\x1B]0;X\x07\xE9.LOG"),
       .expected_stderr = "telacct: a\\x1B]0;x\\x07\\xE9.LOG" + kNoSuchFile,
       .expected_exit_code = 1},
  });
}

// A file the user may not read: the DOS message says "not found", the line
// on standard error says why.
TEST(Telacct, AnUnreadableFileNamesTheReason) {
  // Root may read a file whatever its mode, so the program has to run as someone else, and only
  // root can switch to another user.
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "running telacct as another user needs root and setpriv";
  }
  struct Row {
    // The one file whose mode shuts out the other user. The remaining files stay readable, so the
    // message can only come from this one.
    std::string unreadable;
    std::vector<std::string> arguments;
    std::string expected_stdout;
    std::string expected_stderr;
  } rows[] = {
      {"HOSTS.DB", {"feb-92"}, kBanner + kHostsMissing, "telacct: HOSTS.DB: Permission denied\n"},
      {"FEB-92.LOG", {"feb-92"}, kBanner + NotFound("FEB-92.LOG"), "telacct: feb-92.LOG: Permission denied\n"},
      {"FEB-92.LOG", {"--log=FEB-92.LOG"}, kBanner + NotFound("FEB-92.LOG"),
       "telacct: FEB-92.LOG: Permission denied\n"},
      {"TELVO.RAT", {"feb-92"}, kBanner + kRatesMissing, "telacct: TELVO.RAT: Permission denied\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.unreadable);
    testkit::TempDir dir;
    // The other user must be able to enter the directory; otherwise each file in it would be
    // refused and the rows could not be told apart.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    testkit::WriteFile(dir / "HOSTS.DB", kHosts);
    testkit::WriteFile(dir / "FEB-92.LOG", kFebruaryLog);
    testkit::WriteFile(dir / "TELVO.RAT", RatesBytes());
    // The modes are set explicitly so that the result does not depend on the umask of whoever runs
    // the tests.
    for (const char* name : {"HOSTS.DB", "FEB-92.LOG", "TELVO.RAT"}) ASSERT_EQ(chmod((dir / name).c_str(), 0644), 0);
    ASSERT_EQ(chmod((dir / row.unreadable).c_str(), 0600), 0);  // root's own
    // Group and supplementary groups are dropped along with the user, so that no group of root's
    // still gives access. The number is used directly and needs no account on the machine.
    std::vector<std::string> arguments = {"--reuid=65533", "--regid=65533", "--clear-groups", TELACCT_BIN};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    // setpriv replaces itself with telacct, so the exit code compared below is the program's own.
    testkit::RunResult result = testkit::Run("/usr/bin/setpriv", arguments, {.working_directory = dir.path()});
    EXPECT_EQ(result.stdout_bytes, row.expected_stdout);
    EXPECT_EQ(result.stderr_bytes, row.expected_stderr);
    EXPECT_EQ(result.exit_code, 1);
  }
}

// --log names the log the Linux way: the path as given, or standard input.
TEST(Telacct, LogsFromAnywhere) {
  const std::string report = kBanner + kParsing + kFebruaryReport;
  const std::map<std::string, std::string> telvo = {{"HOSTS.DB", kHosts}, {"TELVO.RAT", RatesBytes()}};
  // As in the command line test, files named by a case take precedence over the host table and
  // rates added here.
  auto with = [&](std::map<std::string, std::string> more) {
    more.insert(telvo.begin(), telvo.end());
    return more;
  };
  // Unlike a plain argument, the value of --log is used unchanged: no upper-casing, no added
  // extension, no search for other spellings. In the case where feb-92 follows --log=-, standard
  // input offers a log of one hour, and the February report shows that it was not used.
  RunCases({
      {.name = "a name without the extension LOG",
       .files = with({{"logs/february.txt", kFebruaryLog}}),
       .arguments = {"--log=logs/february.txt"},
       .expected_stdout = report,
       .expected_stderr = ""},
      {.name = "a backslash is part of the name",
       .files = with({{"old\\feb-92", kFebruaryLog}, {"old/feb-92", ""}}),
       .arguments = {"--log=old\\feb-92"},
       .expected_stdout = report,
       .expected_stderr = ""},
      {.name = "no other spelling is looked for, and no extension added",
       .files = with({{"FEB-92.LOG", kFebruaryLog}}),
       .arguments = {"--log=feb-92"},
       .expected_stdout = kBanner + NotFound("feb-92"),
       .expected_stderr = "telacct: feb-92: No such file or directory\n",
       .expected_exit_code = 1},
      {.name = "a folder",
       .files = with({{"logs/x", ""}}),
       .arguments = {"--log=logs"},
       .expected_stdout = kBanner + NotFound("logs"),
       .expected_stderr = "telacct: logs: Is a directory\n",
       .expected_exit_code = 1},
      {.name = "standard input, a pipe",
       .files = telvo,
       .arguments = {"--log=-"},
       .stdin_bytes = kFebruaryLog,
       .expected_stdout = report,
       .expected_stderr = ""},
      {.name = "the last log named wins",
       .files = with({{"FEB-92.LOG", kFebruaryLog}}),
       .arguments = {"--log=-", "feb-92"},
       .stdin_bytes = "$ Telvo (1) 03-Feb-92 09:15:00\r\n! 01:00:00\r\n",
       .expected_stdout = report},
      {.name = "standard input with LF line ends, the host table still checked first",
       .arguments = {"--log=-"},
       .stdin_bytes = UnixLines(kFebruaryLog),
       .expected_stdout = kBanner + kHostsMissing,
       .expected_stderr = "telacct: HOSTS.DB: No such file or directory\n",
       .expected_exit_code = 1},
      {.name = "a value missing",
       .files = telvo,
       .arguments = {"--log="},
       .expected_stdout = kBanner + kSyntax,
       .expected_stderr = "telacct: --log=: needs a file name (--log=FILE, or --log=- for standard input)\n",
       .expected_exit_code = 1},
  });
  // Links are followed as any program follows them; standard input that is
  // a folder cannot be read.
  testkit::TempDir dir;
  // The rows below need links and shell redirections, so they share one directory prepared by
  // hand.
  for (const auto& [name, bytes] : telvo) testkit::WriteFile(dir / name, bytes);
  testkit::WriteFile(dir / "logs/feb", kFebruaryLog);
  // A relative link target is resolved from the folder that holds the link, so "logs/feb" leads to
  // the file written just above.
  ASSERT_EQ(symlink("logs/feb", (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink("logs/none", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(symlink("logs", (dir / "folder-link").c_str()), 0);
  struct Row {
    // Goes into the shell's command line unquoted, so that it can hold several options and a
    // redirection: "< ." makes a folder standard input and "<&-" closes it.
    std::string command;
    std::string expected_stdout;
    std::string expected_stderr;
    int expected_exit_code;
  } rows[] = {
      {"--log=link", report, "", 0},
      {"--log=dangling", kBanner + NotFound("dangling"), "telacct: dangling: No such file or directory\n", 1},
      {"--log=folder-link", kBanner + NotFound("folder-link"), "telacct: folder-link: Is a directory\n", 1},
      {"--log=- < .", kBanner + NotFound("-"), "telacct: -: Is a directory\n", 1},
      {"--log=- < logs/feb", report, "", 0},
      {"--log=- <&-", kBanner + NotFound("-"), "telacct: -: Bad file descriptor\n", 1},
      // Reading a process's memory from address 0 fails: a log that opens but cannot be read.
      {"--log=/proc/self/mem", kBanner + kParsing + "/proc/self/mem could not be read (DOS error 100)\r\n",
       "telacct: /proc/self/mem: Input/output error\n", 1},
      {"--format=csv --log=/proc/self/mem", "/proc/self/mem could not be read (DOS error 100)\r\n",
       "telacct: /proc/self/mem: Input/output error\n", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    // The binary's path is joined to the command without quotes as well, so it must not contain
    // spaces or characters special to the shell.
    testkit::RunResult result = testkit::Run("/bin/sh", {"-c", std::string(TELACCT_BIN) + " " + row.command},
                                             {.working_directory = dir.path()});
    EXPECT_EQ(result.stdout_bytes, row.expected_stdout);
    EXPECT_EQ(result.stderr_bytes, row.expected_stderr);
    EXPECT_EQ(result.exit_code, row.expected_exit_code);
  }
}

// --format=csv and --format=json: the report's totals alone, for scripts.
TEST(Telacct, TotalsForScripts) {
  // Unlike the maps in the other tests, this one already includes the log, so cases that expect a
  // missing file list their files themselves.
  const std::map<std::string, std::string> february = {
      {"HOSTS.DB", kHosts}, {"FEB-92.LOG", kFebruaryLog}, {"TELVO.RAT", RatesBytes()}};
  // The same totals as the February report, in plain seconds: 5:28:24 is 19704, the sum of 11122
  // prime and 8582 non-prime. Host 7, printed as <Unknown> in the report, has an empty name here
  // and keeps its number. The seconds column also serves the non_auto and forum rows, while only
  // the total row fills the last column. Neither banner nor parsing line may come first.
  const std::string csv = Lines({
      "kind,name,host_number,prime_seconds,prime_cost,non_prime_seconds,non_prime_cost,seconds,cost",
      "host,Telvo Information Service,1,2842,10.24,0,0.00,2842,",
      "host,Harbor BBS,2,60,0.21,4840,17.28,4900,",
      "host,Metro Data Exchange,3,8100,51.30,191,1.52,8291,",
      "host,Old Town Line,4,0,0.00,3551,6.30,3551,",
      "host,,7,120,0.76,0,0.00,120,",
      "total,,,11122,62.51,8582,25.10,19704,87.61",
      "non_auto,,,,,,,370,",
      "forum,ABCFORUM,,,,,,2554,",
      "forum,XYZFORUM,,,,,,300,",
      "forum,abcforum,,,,,,0,",
      "forum,A_VERY_LONG_FORUM_NA,,,,,,180,",
  });
  // Lines end in LF here, not CR LF as in the CSV and the report. A host without an entry has the
  // name null, so a script can tell it from a host with an empty name. Costs are numbers with two
  // decimals, not strings.
  const std::string json =
      "{\n"
      "  \"online_seconds\": 19704,\n"
      "  \"non_auto_seconds\": 370,\n"
      "  \"hosts\": [\n"
      "    {\"number\": 1, \"name\": \"Telvo Information Service\", \"prime_seconds\": 2842, \"prime_cost\": 10.24, "
      "\"non_prime_seconds\": 0, \"non_prime_cost\": 0.00},\n"
      "    {\"number\": 2, \"name\": \"Harbor BBS\", \"prime_seconds\": 60, \"prime_cost\": 0.21, "
      "\"non_prime_seconds\": 4840, \"non_prime_cost\": 17.28},\n"
      "    {\"number\": 3, \"name\": \"Metro Data Exchange\", \"prime_seconds\": 8100, \"prime_cost\": 51.30, "
      "\"non_prime_seconds\": 191, \"non_prime_cost\": 1.52},\n"
      "    {\"number\": 4, \"name\": \"Old Town Line\", \"prime_seconds\": 0, \"prime_cost\": 0.00, "
      "\"non_prime_seconds\": 3551, \"non_prime_cost\": 6.30},\n"
      "    {\"number\": 7, \"name\": null, \"prime_seconds\": 120, \"prime_cost\": 0.76, "
      "\"non_prime_seconds\": 0, \"non_prime_cost\": 0.00}\n"
      "  ],\n"
      "  \"totals\": {\"prime_seconds\": 11122, \"prime_cost\": 62.51, \"non_prime_seconds\": 8582, "
      "\"non_prime_cost\": 25.10, \"cost\": 87.61},\n"
      "  \"forums\": [\n"
      "    {\"name\": \"ABCFORUM\", \"seconds\": 2554},\n"
      "    {\"name\": \"XYZFORUM\", \"seconds\": 300},\n"
      "    {\"name\": \"abcforum\", \"seconds\": 0},\n"
      "    {\"name\": \"A_VERY_LONG_FORUM_NA\", \"seconds\": 180}\n"
      "  ]\n"
      "}\n";
  // Without hosts or forums the lists close on the same line, and the totals are still there with
  // zeros, so a script finds the same keys for every log.
  const std::string empty_json =
      "{\n"
      "  \"online_seconds\": 0,\n"
      "  \"non_auto_seconds\": 0,\n"
      "  \"hosts\": [],\n"
      "  \"totals\": {\"prime_seconds\": 0, \"prime_cost\": 0.00, \"non_prime_seconds\": 0, \"non_prime_cost\": 0.00, "
      "\"cost\": 0.00},\n"
      "  \"forums\": []\n"
      "}\n";
  // Errors differ by stage. A bad option value or a request for help brings the banner and the
  // syntax text whatever the format, while a missing file under --format=csv gives its message
  // without the banner.
  RunCases({
      {.name = "CSV", .files = february, .arguments = {"--format=csv", "feb-92"}, .expected_stdout = csv,
       .expected_stderr = ""},
      {.name = "JSON", .files = february, .arguments = {"feb-92", "--format=json"}, .expected_stdout = json,
       .expected_stderr = ""},
      {.name = "the last format named wins",
       .files = february,
       .arguments = {"--format=json", "--format=report", "feb-92"},
       .expected_stdout = kBanner + kParsing + kFebruaryReport},
      {.name = "an empty log from standard input",
       .files = {{"HOSTS.DB", kHosts}, {"TELVO.RAT", RatesBytes()}},
       .arguments = {"--format=json", "--log=-"},
       .expected_stdout = empty_json},
      {.name = "a failure keeps its DOS message",
       .files = {{"HOSTS.DB", kHosts}, {"FEB-92.LOG", kFebruaryLog}},
       .arguments = {"--format=csv", "feb-92"},
       .expected_stdout = kRatesMissing,
       .expected_stderr = "telacct: TELVO.RAT: No such file or directory\n",
       .expected_exit_code = 1},
      {.name = "an unknown format",
       .files = february,
       .arguments = {"--format=xml", "feb-92"},
       .expected_stdout = kBanner + kSyntax,
       .expected_stderr = "telacct: --format=xml: unknown format (report, csv or json)\n",
       .expected_exit_code = 1},
      {.name = "the syntax help comes with the banner whatever the format",
       .files = february,
       .arguments = {"--format=csv", "/?"},
       .expected_stdout = kBanner + kSyntax,
       .expected_exit_code = 1},
  });
}

// The first case stores the host table and rates under lower-case names, so those are found in any
// case, not only the log. In the second, a further hour for Telvo follows the Ctrl-Z and must not
// appear in the totals; the rates file has 104 + 96 = 200 bytes, and the surplus must not change a
// price.
TEST(Telacct, ReportsAMonth) {
  RunCases({
      {.name = "February",
       .files = {{"hosts.db", kHosts}, {"Feb-92.LOG", kFebruaryLog}, {"telvo.rat", RatesBytes()}},
       .arguments = {"FEB-92"},
       .expected_stdout = kBanner + kParsing + kFebruaryReport,
       .exact_tree = true},
      {.name = "a Ctrl-Z ends the log, and so does a rates file of 200 bytes its record",
       .files = {{"HOSTS.DB", kHosts},
                 {"FEB-92.LOG", kFebruaryLog + "\x1A" + "$ Telvo (1) 03-Feb-92 09:15:00\r\n! 01:00:00\r\n"},
                 {"TELVO.RAT", RatesBytes() + std::string(96, '\x83')}},
       .arguments = {"feb-92"},
       .expected_stdout = kBanner + kParsing + kFebruaryReport},
  });
}

// A lone LF in the first line of a CR LF log is a character of that line:
// here the connection line's last word is the connect time, which makes it
// a non-prime start, and the connect time is no line of its own. In the LF
// twin both are lines.
TEST(Telacct, OneCrLfMakesADosLog) {
  // Contains a lone LF on purpose. Read as one line, its last word is 00:47:12, which is then
  // taken as the start time and lies before 08:00.
  const std::string first = "$ Telvo (1) 03-Feb-92 09:15:00\n! 00:47:12";
  // The host row and the totals row show the same figures because there is one host, so host_time
  // carries the time and cost columns of both. The caller has to pass the texts already padded to
  // the width of their columns.
  auto report = [](const std::string& total_time, const std::string& host_time, const std::string& cost) {
    return Lines({"Total time spent online this log: " + total_time, "Non-auto time (manual term, etc):        0", "",
                  "Time by host:                                Prime     Cost   NonPrime   Cost",
                  "  Telvo Information Service   " + host_time,
                  "                                          -------------------------------------",
                  "Totals:                       " + host_time, "Total cost this log: $" + cost, "",
                  "Time by forum:"});
  };
  // The CR LF form counts 10:00 as non-prime, 10 minutes at 12.80 an hour, which is 2.13. The LF
  // form adds 47:12 and 10:00 to 57:12 of prime time; the 12 seconds are more than 10, so 58
  // minutes are billed, which is 12.37.
  RunCases({
      {.name = "CR LF log",
       .files = {{"HOSTS.DB", kHosts}, {"FEB-92.LOG", first + "\r\n! 00:10:00\r\n"}, {"TELVO.RAT", RatesBytes()}},
       .arguments = {"feb-92"},
       .expected_stdout = kBanner + kParsing + report("   10:00", "                     0    0.00     10:00    2.13", "2.13")},
      {.name = "LF log",
       .files = {{"HOSTS.DB", kHosts}, {"FEB-92.LOG", first + "\n! 00:10:00\n"}, {"TELVO.RAT", RatesBytes()}},
       .arguments = {"feb-92"},
       .expected_stdout = kBanner + kParsing + report("   57:12", "                 57:12   12.37         0    0.00", "12.37")},
  });
}

// Changes the top tier and the prime window, then checks that both come from the file and not from
// built-in values.
TEST(Telacct, PricesWithTheRatesFileAndTheHostsSpeed) {
  RatesRecord rates = DefaultRates();
  // The first two amounts add up to the prime price of an hour and the last two to the non-prime
  // price: 12.00 and 6.00. So 30 minutes on Sunday cost 3.00.
  rates.bps9600 = {10.00, 2.00, 5.00, 1.00};
  rates.prime_starts = 0;
  // Seconds since midnight, and the last second belongs to the window: 86399 is 23:59:59, the
  // start of the second connection, which must count as prime.
  rates.prime_ends = 86399;
  // The first two times mark the rounding limit. 1:00:10 is billed as 60 minutes, 12.00, because
  // 10 seconds are let go; 11 seconds alone are billed as a full minute, 0.20. Sunday stays
  // non-prime although the window covers the whole day, and host -2 is counted as an unknown host,
  // unlike host 0, which is dropped.
  std::string log = Lines({
      "$ A (1) 06-Jan-92 00:00:00",  // Monday, in the all-day window
      "! 01:00:10",
      "$ B (2) 06-Jan-92 23:59:59",
      "! 00:00:11",
      "$ C (3) 05-Jan-92 12:00:00",  // Sunday
      "! 00:30:00",
      "$ D (-2) 07-Jan-92 12:00:00",
      "! 00:01:00",
  });
  RunCases({
      {.name = "speeds of 4800 and 0 take the 9600 tier; so do hosts without an entry",
       .files = {{"HOSTS.DB", HostsDb({{4800, "Four-eight"}, {0, "Zero"}, {9600, "Nine-six"}})},
                 {"JAN-92.LOG", log},
                 {"TELVO.RAT", RatesBytes(rates)}},
       .arguments = {"jan-92"},
       .expected_stdout = kBanner + kParsing + Lines({
           "Total time spent online this log:  1:31:21",
           "Non-auto time (manual term, etc):        0",
           "",
           "Time by host:                                Prime     Cost   NonPrime   Cost",
           "  Four-eight                                 1:00:10   12.00         0    0.00",
           "  Zero                                            11    0.20         0    0.00",
           "  Nine-six                                         0    0.00     30:00    3.00",
           "  <Unknown>                                     1:00    0.20         0    0.00",
           "                                          -------------------------------------",
           "Totals:                                      1:01:21   12.40     30:00    3.00",
           "Total cost this log: $15.40",
           "",
           "Time by forum:",
       })},
      {.name = "an empty host table: every host unknown",
       .files = {{"HOSTS.DB", ""}, {"JAN-92.LOG", "$ x (1) 06-Jan-92 10:00:00\r\n! 00:01:00\r\n$ (2) x\r\n! 00:01:00\r\n"},
                 {"TELVO.RAT", RatesBytes()}},
       .arguments = {"jan-92"},
       // "$ (2) x": a start time that is not 8 characters is 0, before 08:00;
       // the date stands for the first of this month, whatever its weekday.
       .expected_stdout = kBanner + kParsing + Lines({
           "Total time spent online this log:     2:00",
           "Non-auto time (manual term, etc):        0",
           "",
           "Time by host:                                Prime     Cost   NonPrime   Cost",
           "  <Unknown>                                     1:00    0.38         0    0.00",
           "  <Unknown>                                        0    0.00      1:00    0.38",
           "                                          -------------------------------------",
           "Totals:                                         1:00    0.38      1:00    0.38",
           "Total cost this log: $0.76",
           "",
           "Time by forum:",
       })},
  });
}

// Hours are not held in a byte: 300 hours are priced and shown in full.
TEST(Telacct, ThreeHundredHours) {
  // One connection line is enough: each following time line adds to the host that was named last.
  std::string log = "$ Metro (1) 06-Jan-92 10:00:00\r\n";
  // A single time cannot express more than a day, so 300 hours are built from 15 lines of 20
  // hours. At 22.80 an hour that makes 6840.00.
  for (int i = 0; i < 15; ++i) log += "! 20:00:00\r\n";
  log += "%LONGFORUM 23:59:59\r\n";
  // Together with the line before, 23:59:59 + 5 x 20:00:00 = 123:59:59. With an odd number of
  // forums the last row keeps the gap before the missing second column, hence the trailing spaces
  // in the expected text.
  for (int i = 0; i < 5; ++i) log += "%LONGFORUM 20:00:00\r\n";
  RunCases({{.name = "300 hours",
             .files = {{"HOSTS.DB", HostsDb({{9600, "Metro Data Exchange"}})},
                       {"JAN-92.LOG", log},
                       {"TELVO.RAT", RatesBytes()}},
             .arguments = {"jan-92"},
             .expected_stdout = kBanner + kParsing + Lines({
                 "Total time spent online this log: 300:00:00",
                 "Non-auto time (manual term, etc):        0",
                 "",
                 "Time by host:                                Prime     Cost   NonPrime   Cost",
                 "  Metro Data Exchange                       300:00:00 6840.00         0    0.00",
                 "                                          -------------------------------------",
                 "Totals:                                     300:00:00 6840.00         0    0.00",
                 "Total cost this log: $6840.00",
                 "",
                 "Time by forum:",
                 "  LONGFORUM             123:59:59     ",
             })}});
}

// Oversized and unreadable input must end in an ordinary report with exit code 0, not in a crash
// or an error message.
TEST(Telacct, BadInput) {
  // Records, NULs and high bytes, with lines of every kind that do not read.
  std::string binary = kHosts + RatesBytes() +
                       std::string("\r$\xFF\x00(\x01)\r!\x00\x00:\xFF\r% \xFF\r@\x00\r\xFF\xFE\x00\x00\n\n", 27);
  // 10 x 1024 x 1024 digits without a colon, so the line adds no time. The minute on the next line
  // must still be counted, which shows that the rest of the long line was skipped and not read as
  // further lines.
  std::string long_line = "!" + std::string(10 * 1024 * 1024, '7') + "\r\n";
  std::string hosts_100000;
  // Reserves the 51,100,000 bytes in one go, so the string is not moved again and again while it
  // grows.
  hosts_100000.reserve(100000 * 511);
  std::string record = HostsDb({{2400, "Host"}});
  for (int i = 0; i < 100000; ++i) hosts_100000 += record;
  // Host 32767 has index 32766, and its name begins 8 bytes into the record. "Last" is as long as
  // "Host", so the records behind it stay where they are.
  hosts_100000.replace(32766 * 511 + 8, 4, "Last");  // host 32767
  // The number 40000 is beyond 32767 and is not accepted, so the second connection stays with host
  // 32767, as "(x)" keeps the host in the February log. Its two costs print as 0.21 each but total
  // 0.43: the sum is taken before rounding, 2 x 0.21333 = 0.42667.
  RunCases({
      {.name = "a 10 MB line is read as its first 255 characters",
       .files = {{"HOSTS.DB", kHosts},
                 {"FEB-92.LOG", "$ Telvo (1) 03-Feb-92 09:15:00\r\n" + long_line + "! 00:01:00\r\n"},
                 {"TELVO.RAT", RatesBytes()}},
       .arguments = {"feb-92"},
       .expected_stdout = kBanner + kParsing + Lines({
           "Total time spent online this log:     1:00",
           "Non-auto time (manual term, etc):        0",
           "",
           "Time by host:                                Prime     Cost   NonPrime   Cost",
           "  Telvo Information Service                     1:00    0.21         0    0.00",
           "                                          -------------------------------------",
           "Totals:                                         1:00    0.21         0    0.00",
           "Total cost this log: $0.21",
           "",
           "Time by forum:",
       })},
      {.name = "a binary file as the log",
       .files = {{"HOSTS.DB", kHosts}, {"FEB-92.LOG", binary}, {"TELVO.RAT", RatesBytes()}},
       .arguments = {"feb-92"},
       .expected_stdout = kBanner + kParsing + kEmptyReport},
      {.name = "100,000 host records: the first 32767 can be named",
       .files = {{"HOSTS.DB", hosts_100000},
                 {"FEB-92.LOG", "$ x (32767) 03-Feb-92 09:15:00\r\n! 00:01:00\r\n$ y (40000) 03-Feb-92 20:00:00\r\n! 00:01:00\r\n"},
                 {"TELVO.RAT", RatesBytes()}},
       .arguments = {"feb-92"},
       .expected_stdout = kBanner + kParsing + Lines({
           "Total time spent online this log:     2:00",
           "Non-auto time (manual term, etc):        0",
           "",
           "Time by host:                                Prime     Cost   NonPrime   Cost",
           "  Last                                          1:00    0.21      1:00    0.21",
           "                                          -------------------------------------",
           "Totals:                                         1:00    0.21      1:00    0.21",
           "Total cost this log: $0.43",
           "",
           "Time by forum:",
       })},
  });
}

}  // namespace

namespace {

// The sample Telvo directory is what its script makes.
TEST(Examples, MatchTheirGenerator) {
  // The stored samples are read from the source tree, while the script writes its copies into the
  // temporary directory, so the run cannot alter them.
  const std::string examples = testkit::SourceDir() + "/examples";
  testkit::TempDir dir;
  testkit::RunResult made = testkit::Run("/usr/bin/python3", {examples + "/make_telacct_examples.py", dir.path()},
                                         testkit::RunOptions{.working_directory = dir.path()});
  // Stops the test here if the script failed, with its error text; the comparisons below would
  // otherwise only report missing files.
  ASSERT_EQ(made.exit_code, 0) << made.stderr_bytes;
  // When the script or a sample is changed, the other has to follow, as every byte of the three
  // files must agree.
  for (const char* name : {"HOSTS.DB", "TELVO.RAT", "Feb-92.LOG"}) {
    EXPECT_EQ(testkit::ReadFile(dir / name), testkit::ReadFile(examples + "/" + name)) << name;
  }
  testkit::RunResult report = testkit::Run(TELACCT_BIN, {"feb-92"}, testkit::RunOptions{.working_directory = dir.path()});
  EXPECT_EQ(report.exit_code, 0);
  // The sample has its own rates, with cheaper non-prime hours: Telvo's 31:42 of prime time is
  // billed as 32 minutes for 6.83, while 47:39 of non-prime time, billed as 48 minutes, costs only
  // 6.64.
  EXPECT_EQ(report.stdout_bytes, kBanner + kParsing + Lines({
      "Total time spent online this log:  7:08:05",
      "Non-auto time (manual term, etc):    16:10",
      "",
      "Time by host:                                Prime     Cost   NonPrime   Cost",
      "  Telvo Information Service                    31:42    6.83     47:39    6.64",
      "  Harbor Valley BBS                            40:44    8.75      7:15    1.11",
      "  Metro Data Exchange                        1:55:20   44.08   2:34:59   39.53",
      "  Old Town Line                                    0    0.00     10:05    0.80",
      "  Northern Lights Online                       15:10    5.70      3:00    0.77",
      "  <Unknown>                                     2:11    1.14         0    0.00",
      "                                          -------------------------------------",
      "Totals:                                      3:25:07   66.49   3:42:58   48.84",
      "Total cost this log: $115.33",
      "",
      "Time by forum:",
      "  PCHARDWARE             1:00:19       MODEMS                   42:32",
      "  SHAREWARE              3:49:30       GAMES                    23:00",
      "  TRAVEL                   16:20       ASTRONOMY                33:00",
  }));
}

}  // namespace

// The rates form is a module beside the program; a program without it says
// so and saves nothing. A module of that name in the current folder, or where
// the library path points, is never loaded.
TEST(Telacct, RatesFormWithoutItsModule) {
  testkit::TempDir dir;
  std::filesystem::create_directory(dir / "bin");
  // The program is copied alone into a folder of its own, so no module lies beside it, whatever
  // the build directory contains.
  std::filesystem::copy_file(TELACCT_BIN, dir / "bin/telacct");
  std::filesystem::permissions(dir / "bin/telacct", std::filesystem::perms::owner_all);
  // A decoy under the module's name, placed in the current folder, which the library path below
  // names too. The expected message says "not installed", so the program must not have taken this
  // file for its module.
  testkit::WriteFile(dir / "telacct-rates-form.so", "not a module");
  testkit::RunResult result = testkit::Run((dir / "bin/telacct").c_str(), {"/R"},
                                           {.working_directory = dir.path(),
                                            .environment = {{"LD_LIBRARY_PATH", dir.path()}}});
  EXPECT_EQ(result.stdout_bytes, kBanner +
                                     "Rates not saved: the rates form could not be loaded (telacct-rates-form.so is "
                                     "not installed)\r\n");
  EXPECT_EQ(result.exit_code, 1);
  // A failed form must not leave a rates file behind, since a later run would take it for the
  // user's own rates.
  EXPECT_FALSE(std::filesystem::exists(dir / "TELVO.RAT"));
}
