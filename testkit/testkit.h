#pragma once

// Test helpers shared by every folder: scratch directories, whole-file
// reads and writes, and running a built program the way a user would.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
// The file's bytes, or nullopt when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);
// Every regular file below `directory`, by path relative to it.
std::map<std::string, std::string> ReadTree(const std::string& directory);
void MakeReadOnly(const std::string& path);

// The state folder ($XDG_STATE_HOME) of this test process and of every
// program it runs: in a temporary folder made for the process, as its HOME
// is. A test that needs a folder of its own sets the variables in
// RunOptions::environment.
std::string StateHome();

// Where the programs keep the undo journal of `folder`: in StateHome(),
// named by the folder's device and inode.
std::string JournalOf(const std::string& folder);

// Another user to run programs as (setpriv), with a home and a state folder
// of its own in a temporary folder it owns. Only root can: Available() says
// whether this process may.
class OtherUser {
 public:
  explicit OtherUser(unsigned uid = 65533);
  static bool Available();
  unsigned uid() const { return uid_; }
  // HOME and XDG_STATE_HOME for RunOptions::environment.
  std::map<std::string, std::optional<std::string>> Environment() const;
  // Where its programs keep their undo journals.
  std::string StateFolder() const { return home_ / "state/telvo-tools"; }
  // setpriv's arguments that run `program` with `arguments` as this user.
  std::vector<std::string> Arguments(const std::string& program, const std::vector<std::string>& arguments) const;
  static constexpr const char* kSetpriv = "/usr/bin/setpriv";

 private:
  unsigned uid_;
  TempDir home_;
};

struct RunOptions {
  std::string working_directory;
  std::string stdin_bytes;
  // Variables added to (or, with an empty optional, removed from) the environment.
  std::map<std::string, std::optional<std::string>> environment;
  // Standard output is a pipe whose reader has gone (every write fails with
  // EPIPE, as `program | head` after head ended), instead of one the test reads.
  bool broken_stdout = false;
  // Largest file the program may write, in bytes (RLIMIT_FSIZE); 0 for none.
  long long file_size_limit = 0;
  int timeout_seconds = 60;
};

struct RunResult {
  int exit_code = -1;     // -1 when the program did not exit normally
  int signal = 0;         // the signal that ended it, if any
  bool timed_out = false;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
              const RunOptions& options);

// Runs `program` as `user` (through setpriv) in `folder`, with the fault
// seam set to `fault` when one is given.
RunResult RunAs(const OtherUser& user, const std::string& program, const std::vector<std::string>& arguments,
                const std::string& folder, const std::string& fault = "");

// Runs `program` as the user nobody (uid and gid 65534, through setpriv) in
// `folder`, with its state under `state_home` and the fault seam set to
// `fault`: for files of another user's that the test, as root, laid out.
RunResult RunAsNobody(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder, const std::string& state_home, const std::string& fault);

// Runs `program` with `arguments` in `folder`, its standard output a pipe
// whose reader has gone (`broken_pipe`) or else the full device, and checks
// that the run ends as a failure that says why: no signal, exit code 1 and
// the one line "`name`: cannot write standard output: ..." on standard error.
void ExpectUnwritableStandardOutputFails(const std::string& name, const std::string& program,
                                         const std::vector<std::string>& arguments, const std::string& folder,
                                         bool broken_pipe);

// One end-to-end case: a directory with files, a command line, and what the
// run must print, return and leave behind.
struct Case {
  std::string name;
  std::map<std::string, std::string> files;  // created before the run
  std::vector<std::string> arguments;
  std::string stdin_bytes;
  std::map<std::string, std::optional<std::string>> environment;
  std::string expected_stdout;
  // Standard error, compared whole when given.
  std::optional<std::string> expected_stderr;
  int expected_exit_code = 0;
  // Files after the run: each named file must hold exactly these bytes. With
  // `exact_tree`, no other file may exist either.
  std::map<std::string, std::string> expected_files;
  std::vector<std::string> absent_files;
  bool exact_tree = false;
  long long file_size_limit = 0;
};

// Runs `program` on the case in a fresh directory and reports every
// difference through GoogleTest.
void RunCase(const std::string& program, const Case& test_case);

// Shows bytes with control characters escaped, for readable failures.
std::string Printable(const std::string& bytes);

// The source tree's root (TELVO_SOURCE_DIR, set by the test runner).
std::string SourceDir();

// Waits up to `seconds` until some process waits for the lock of the file
// with inode `inode` (the kernel's list of locks shows a blocked request on
// it); false when none did. Tests of waiting then prove the wait happened.
// Where the kernel's list cannot be read, it only gives the waiter time.
bool WaitForLockWaiter(unsigned long long inode, int seconds = 20);

// The counts of the fault seam's `report` line ("fault counts: open=2 ...")
// in a program's standard error, by operation name; empty when there is none.
std::map<std::string, unsigned long long> FaultCounts(const std::string& stderr_bytes);
// The sum of those counts: the number of seam calls the run made.
unsigned long long FaultCallTotal(const std::string& stderr_bytes);
// Standard error without that line.
std::string WithoutFaultCounts(const std::string& stderr_bytes);
// The external GIF corpus: TELVO_GIF_CORPUS when set, else gif-corpus in the
// shared folder beside the source tree; empty when that folder does not hold
// the corpus (its giflib-reference.txt).
std::string GifCorpusDir();

}  // namespace testkit
