/*
 * Sends one fixed sequence of file calls through the seam under different rules and compares the
 * status codes and the bytes left on disk. ThreeWrites makes one open, three writes and one sync,
 * and its file is closed on return; the call numbers in the rules refer to this sequence. Two
 * tests set rules with Configure inside the process. The last one forks instead, so that a child
 * reads the environment variable and a kill does not end the test run.
 */
#include "platform/dos/fault_injection.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "testkit/testkit.h"

namespace {

// Turns the seam off again after each test.
class FaultSeamTest : public ::testing::Test {
 protected:
  // The rules outlive a test, and a failed ASSERT leaves the body before its own reset.
  void TearDown() override { dos::fault::Configure(""); }
};

// Opens `path` for appending and writes "1", "2", "3", each on its own; the
// status of every step, first failure ending the run.
std::vector<int> ThreeWrites(const std::string& path) {
  std::vector<int> codes;
  dos::File file;
  codes.push_back(dos::File::Open(path, dos::Access::kAppend, &file).code);
  if (codes.back() != 0) return codes;
  // Two bytes each, so that a halved write leaves one byte to see.
  for (const char* piece : {"11", "22", "33"}) {
    codes.push_back(file.WriteAll(piece).code);
    if (codes.back() != 0) return codes;
  }
  codes.push_back(file.Sync().code);
  return codes;
}

}  // namespace

TEST_F(FaultSeamTest, FailsTheChosenCallsAsTheModeSays) {
  // Codes stop at the first failure, so their number tells which step it was. For `write:2:short`
  // one byte of `22` gets through: the file holds `112` and the code is that of a full disk.
  struct Row {
    std::string rules_text;
    std::vector<int> codes;
    std::string file;
  } rows[] = {
      {"", {0, 0, 0, 0, 0}, "112233"},
      {"write:2", {0, 0, dos::kShortWrite}, "11"},
      {"write:2:eio", {0, 0, dos::kDiskWriteError}, "11"},
      {"write:2:short", {0, 0, dos::kShortWrite}, "112"},
      {"write:2+", {0, 0, dos::kShortWrite}, "11"},
      {"write:1:enospc+", {0, dos::kShortWrite}, ""},
      {"open:1:emfile", {dos::kTooManyOpenFiles}, ""},
      {"fsync:1:eio", {0, 0, 0, 0, dos::kDiskWriteError}, "112233"},
      {"any:3", {0, 0, dos::kShortWrite}, "11"},  // open, write, write
      {"read:1,write:4", {0, 0, 0, 0, 0}, "112233"},  // no read, no fourth write
  };
  testkit::TempDir dir;
  for (const Row& row : rows) {
    testkit::WriteFile(dir / "F", "");
    // Setting the rules restarts the counts, so the numbers in each row begin at its own open.
    ASSERT_TRUE(dos::fault::Configure(row.rules_text)) << row.rules_text;
    EXPECT_EQ(ThreeWrites(dir / "F"), row.codes) << row.rules_text;
    dos::fault::Configure("");
    EXPECT_EQ(testkit::ReadFile(dir / "F"), row.file) << row.rules_text;
  }
}

TEST_F(FaultSeamTest, CountsEveryCallAndRefusesWhatDoesNotRead) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "F", "");
  // No rule is given, but `report` keeps the seam armed, which the counts below depend on.
  ASSERT_TRUE(dos::fault::Configure("report"));
  ThreeWrites(dir / "F");
  EXPECT_EQ(dos::fault::CallCount(dos::fault::Op::kOpen), 1u);
  EXPECT_EQ(dos::fault::CallCount(dos::fault::Op::kWrite), 3u);
  EXPECT_EQ(dos::fault::CallCount(dos::fault::Op::kFsync), 1u);
  // ThreeWrites never calls Close itself, so this one comes from destroying the File.
  EXPECT_EQ(dos::fault::CallCount(dos::fault::Op::kClose), 1u);
  // Each text fails at another point: no colon, a zero, no number, an unknown operation, an
  // unknown mode and a field too many.
  for (const char* bad : {"write", "write:0", "write:x", "wrote:1", "write:1:full", "write:1:eio:2"}) {
    EXPECT_FALSE(dos::fault::Configure(bad)) << bad;
  }
  EXPECT_EQ(dos::fault::CallCount(dos::fault::Op::kWrite), 3u);  // a refused rules_text changes nothing
}

// The environment variable, read at the first call of a fresh process; kill
// ends the process just before the chosen call.
TEST_F(FaultSeamTest, EnvironmentVariableAndKill) {
  testkit::TempDir dir;
  // A nonzero signal means the exit code is not looked at. Exit code 1 is a failed step reported
  // by the child, and 2 is the seam refusing the text before the file is opened.
  struct Row { std::string value; int status_signal; int exit_code; std::string file; } rows[] = {
      {"write:3:kill", SIGKILL, -1, "1122"},
      {"write:1:eio", 0, 1, ""},
      {"", 0, 0, "112233"},
      {"write:1:none", 0, 2, ""},
  };
  for (const Row& row : rows) {
    testkit::WriteFile(dir / "F", "");
    pid_t pid = fork();
    if (pid == 0) {
      // The child inherits the parent's flag; 0 makes its first check read the variable as a new
      // process would.
      dos::fault::internal::armed_state = 0;
      setenv("TELVO_FAULT", row.value.c_str(), 1);
      std::vector<int> codes = ThreeWrites(dir / "F");
      // Leaves at once, so the child neither goes on with the parent's tests nor runs its exit
      // handlers.
      std::_Exit(codes.back() == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (row.status_signal != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.status_signal) << row.value;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == row.exit_code) << row.value;
    }
    EXPECT_EQ(testkit::ReadFile(dir / "F"), row.file) << row.value;
  }
}
