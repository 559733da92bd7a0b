// A file that another user keeps to themselves, for every program that
// reads one: the DOS message stays as it was ("not found", "Error") and the
// line on standard error gives the system's reason.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

// The ids given to setpriv below are this same number as text; the two must agree, or the state
// folder would belong to someone else.
constexpr uid_t kOtherUser = 65533;

struct Row {
  const char* program;
  std::vector<std::string> arguments;
  std::string unreadable;  // made root's own, mode 600
  std::string expected_stdout;
  std::string expected_stderr;
};

TEST(FailureReasons, AFileOfAnotherUser) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "running the programs as another user needs root and setpriv";
  }
  // Each row closes one file its program reads. Names differ in case on purpose of the comparison:
  // telacct is given feb-92, the folder holds Feb-92.LOG, the DOS text says FEB-92.LOG and the
  // system's reason names feb-92.LOG.
  const Row rows[] = {
      {"telacct", {"feb-92"}, "Feb-92.LOG",
       "TELACCT 1.1 (14-Mar-92) - Accounting log utility for Telvo\r\n\r\n"
       "FEB-92.LOG not found.  TELACCT must be run from the TELVO directory\r\n",
       "telacct: feb-92.LOG: Permission denied\n"},
      {"outxlat", {"outbox"}, "OUTBOX.SND",
       "OUTXLAT - Convert KORVA outbox messages to Telvo format\r\n\r\n\r\nERROR: Error 5 opening source file\r\n",
       "outxlat: outbox.SND: Permission denied\n"},
      {"bookimp", {}, "USERID.CIS", "Error\r\n", "bookimp: USERID.CIS: Permission denied\n"},
      {"bookord", {"ADDRBOOK.DB"}, "ADDRBOOK.DB", "Error opening ADDRBOOK.DB\r\n",
       "bookord: ADDRBOOK.DB: Permission denied\n"},
      {"libcut", {"ibmsys"}, "IBMSYS.CAT",
       "LibCut 1.1 (10-Apr-92) - large catalog splitter utility for Telvo\r\nError opening ibmsys.CAT\r\n",
       "libcut: ibmsys.CAT: Permission denied\n"},
  };
  const std::string examples = testkit::SourceDir() + "/examples";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program);
    testkit::TempDir dir;
    // The other user must be able to enter and list this folder; mode 755 gives that without the
    // right to create files in it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    testkit::TempDir state;  // the other user's own state folder, for the undo journal
    ASSERT_EQ(chown(state.path().c_str(), kOtherUser, kOtherUser), 0);
    // Every file copied here starts out readable to all, so that the one closed below is the only
    // one that can be denied.
    for (const char* name : {"HOSTS.DB", "TELVO.RAT", "Feb-92.LOG", "OUTBOX.SND", "USERID.CIS", "ADDRBOOK.DB",
                             "IBMSYS.CAT"}) {
      testkit::WriteFile(dir / name, testkit::ReadFile(examples + "/" + name).value());
      ASSERT_EQ(chmod((dir / name).c_str(), 0644), 0);
    }
    // The copy belongs to root, since the test runs as root, so mode 600 shuts the other user out.
    ASSERT_EQ(chmod((dir / row.unreadable).c_str(), 0600), 0);
    // Changing the user alone would leave root's groups, so the group is changed and the extra
    // groups are cleared as well. setpriv then executes the program in its own place, which makes
    // the exit code checked below the program's.
    std::vector<std::string> arguments = {"--reuid=65533", "--regid=65533", "--clear-groups",
                                          std::string(PROGRAM_DIR) + "/" + row.program};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    testkit::RunResult result = testkit::Run(
        "/usr/bin/setpriv", arguments,
        {.working_directory = dir.path(), .environment = {{"HOME", state.path()}, {"XDG_STATE_HOME", state.path()}}});
    EXPECT_EQ(testkit::Printable(result.stdout_bytes), testkit::Printable(row.expected_stdout));
    EXPECT_EQ(result.stderr_bytes, row.expected_stderr);
    EXPECT_EQ(result.exit_code, 1);
  }
}

// A failure while standard output takes nothing: the reason of the failure,
// then the reason standard output failed, each told once.
TEST(FailureReasons, WithStandardOutputFull) {
  // The argument nope names a file that the empty folder lacks. telacct still reports HOSTS.DB,
  // and bookimp, run without arguments, reports its fixed input name.
  const struct {
    const char* program;
    const char* arguments;
    std::string first_line;
  } rows[] = {
      {"telacct", "nope", "telacct: HOSTS.DB: No such file or directory\n"},
      {"outxlat", "nope", "outxlat: nope.SND: No such file or directory\n"},
      {"bookord", "nope", "bookord: nope: No such file or directory\n"},
      {"bookimp", "", "bookimp: USERID.CIS: No such file or directory\n"},
      {"libcut", "nope", "libcut: nope.CAT: No such file or directory\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.program);
    testkit::TempDir dir;
    // The program's path reaches the shell as $0, and exec puts the program in the shell's place.
    // The arguments stand unquoted in the command, so bookimp's empty text adds no argument.
    // Writes to /dev/full fail with "No space left on device".
    testkit::RunResult result = testkit::Run(
        "/bin/sh", {"-c", std::string("exec \"$0\" ") + row.arguments + " > /dev/full",
                    std::string(PROGRAM_DIR) + "/" + row.program},
        {.working_directory = dir.path()});
    EXPECT_EQ(result.stderr_bytes, row.first_line + row.program + ": cannot write standard output: No space left on device\n");
    EXPECT_EQ(result.exit_code, 1);
  }
}

}  // namespace
