/*
 * Gives tests scratch folders, a private home, file helpers and ways to run a program and check
 * what it did. Run is the centre: it forks the program, moves its input and output through pipes
 * under a deadline and returns a RunResult. RunCase, RunAs, RunAsNobody and
 * ExpectUnwritableStandardOutputFails build options or a command line and go through it. The
 * private home is set in this process's environment during static initialization, and
 * EnvironmentWith passes it on to programs unless a test overrides it. The fault count functions
 * work on the standard error such a run returned.
 */
#include "testkit/testkit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "testkit/started_program.h"

namespace testkit {

namespace fs = std::filesystem;

namespace {

// The test process's own home and state folder, in a temporary folder, so
// that no test (and no program a test runs) touches the home of the machine
// it runs on: made before any test runs, removed at exit.
struct PrivateHome {
  std::string path;
  PrivateHome() {
    std::string base = fs::temp_directory_path().string() + "/telvo-home-XXXXXX";
    // mkdtemp replaces the X's in place, so `base` then holds the real name. Going on without the
    // folder would let tests write to the real home, hence the abort.
    if (mkdtemp(base.data()) == nullptr) std::abort();
    path = base;
    setenv("HOME", path.c_str(), 1);
    setenv("XDG_STATE_HOME", (path + "/state").c_str(), 1);
  }
  ~PrivateHome() {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(path, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      // Adds the owner's rights first, because entries cannot be removed from a folder that lacks
      // write permission. Errors go to `ignored`, as a destructor must not throw.
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path, ignored);
  }
};

PrivateHome private_home;

}  // namespace

std::string StateHome() { return private_home.path + "/state"; }

std::string JournalOf(const std::string& folder) {
  struct stat st;
  // A folder that cannot be examined has no device and inode to name a journal by, so the result
  // is empty.
  if (stat(folder.c_str(), &st) != 0) return "";
  char name[64];
  // Both numbers are in hex: device 64769 and inode 1234 give "journal-fd01-4d2".
  std::snprintf(name, sizeof name, "journal-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return StateHome() + "/telvo-tools/" + name;
}

OtherUser::OtherUser(unsigned uid) : uid_(uid) {
  // mkdtemp makes the folder for its creator alone (mode 0700), so the other user could not enter
  // it without this change of owner.
  if (Available() && chown(home_.path().c_str(), uid, uid) != 0) ADD_FAILURE() << "chown " << home_.path();
}

bool OtherUser::Available() { return geteuid() == 0 && access(kSetpriv, X_OK) == 0; }

std::map<std::string, std::optional<std::string>> OtherUser::Environment() const {
  return {{"HOME", home_.path()}, {"XDG_STATE_HOME", home_ / "state"}};
}

std::vector<std::string> OtherUser::Arguments(const std::string& program,
                                              const std::vector<std::string>& arguments) const {
  // setpriv's own options come first; what follows the program's name goes to the program.
  // Clearing the groups drops the supplementary groups of root, which would otherwise still grant
  // access.
  std::vector<std::string> all = {"--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(uid_),
                                  "--clear-groups", program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return all;
}

TempDir::TempDir() {
  std::string base = fs::temp_directory_path().string() + "/telvo-test-XXXXXX";
  char* made = mkdtemp(base.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only files and directories made by tests must still go.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::path target(path);
  // For "a/b/c.txt" this makes a and a/b; a bare name has no parent to make.
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  // An empty file gives an empty string, not nullopt: the failure of inserting nothing is marked
  // on `content`, which is not checked.
  content << in.rdbuf();
  return content.str();
}

std::map<std::string, std::string> ReadTree(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    // Folders are not listed, so an empty one leaves no trace in the result.
    if (!entry.is_regular_file()) continue;
    // A file that cannot be read is still listed, with empty contents.
    files[fs::relative(entry.path(), directory).string()] = ReadFile(entry.path().string()).value_or("");
  }
  return files;
}

void MakeReadOnly(const std::string& path) { chmod(path.c_str(), 0444); }

namespace {

// Does a single read, of at most 65536 bytes; the poll loop in Run calls again for more. A read of
// 0 means that every writer has closed the pipe, while EINTR and EAGAIN leave it open for another
// try.
void DrainInto(int fd, std::string* sink, bool* open) {
  char chunk[65536];
  ssize_t n = read(fd, chunk, sizeof chunk);
  if (n > 0) sink->append(chunk, static_cast<std::size_t>(n));
  else if (n == 0 || (errno != EINTR && errno != EAGAIN)) *open = false;
}

}  // namespace

RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
              const RunOptions& options) {
  RunResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  // Everything the child needs is made before the fork: a test may run
  // programs from several threads, and a child of a threaded process may
  // not allocate before exec (another thread may hold the allocator's lock).
  std::vector<std::string> environment_strings = EnvironmentWith(options.environment);
  std::vector<char*> envp;
  for (std::string& text : environment_strings) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The same value is the soft and the hard limit, so a program without privileges cannot raise it
  // again.
  rlimit size_limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
  int broken[2] = {-1, -1};
  if (options.broken_stdout) {
    if (pipe2(broken, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe failed";
      return result;
    }
    close(broken[0]);  // no reader, before the program starts
  }
  pid_t child = fork();
  if (child == 0) {
    dup2(in_pipe[0], 0);
    // With a broken standard output nobody writes to out_pipe, so the parent soon reads its end
    // and the loop goes on for standard error alone.
    dup2(options.broken_stdout ? broken[1] : out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    setsid();  // no controlling terminal, as in a batch run
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) _exit(126);
    if (options.file_size_limit > 0) {
      // An ignored signal stays ignored across execve, so a write beyond the limit fails with
      // EFBIG instead of killing the program.
      signal(SIGXFSZ, SIG_IGN);
      setrlimit(RLIMIT_FSIZE, &size_limit);
    }
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve failed; 127 then stands apart from the 126 of a failed chdir.
    _exit(127);
  }
  // The parent must drop its copies of the child's ends: while it held a write end, the reads
  // below would never see the end of the output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (broken[1] >= 0) close(broken[1]);
  // A blocking write could hang here while the program itself is blocked on a full output pipe
  // that nobody is reading.
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  // Writing to a program that has stopped reading then fails with EPIPE instead of killing the
  // test process.
  signal(SIGPIPE, SIG_IGN);

  std::size_t fed = 0;
  bool in_open = true, out_open = true, err_open = true;
  // With nothing to feed, the program gets the end of its input at once.
  if (options.stdin_bytes.empty()) {
    close(in_pipe[1]);
    in_open = false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  // The loop ends when both outputs are closed, not when the child exits, so a descendant that
  // still holds one keeps it going until the deadline.
  while (out_open || err_open) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      result.timed_out = true;
      break;
    }
    pollfd fds[3];
    int count = 0;
    int out_index = -1, err_index = -1, in_index = -1;
    // Only open pipes are polled, so positions shift: with standard output closed and the other
    // two open, err_index is 0, in_index is 1 and out_index stays -1, which skips its handling
    // below.
    if (out_open) { out_index = count; fds[count++] = {out_pipe[0], POLLIN, 0}; }
    if (err_open) { err_index = count; fds[count++] = {err_pipe[0], POLLIN, 0}; }
    if (in_open) { in_index = count; fds[count++] = {in_pipe[1], POLLOUT, 0}; }
    // Waits at most 100 ms, so the deadline is looked at again even when the program is silent.
    if (poll(fds, count, 100) <= 0) continue;
    // Tests for any event, not just POLLIN: a closed pipe may report only POLLHUP, and the read
    // that follows then finds the end.
    if (out_index >= 0 && fds[out_index].revents) DrainInto(out_pipe[0], &result.stdout_bytes, &out_open);
    if (err_index >= 0 && fds[err_index].revents) DrainInto(err_pipe[0], &result.stderr_bytes, &err_open);
    if (in_index >= 0 && fds[in_index].revents) {
      // The pipe takes what it has room for and `fed` remembers how far it got: if 65536 of 100000
      // bytes go in, the next write offers the remaining 34464.
      ssize_t n = write(in_pipe[1], options.stdin_bytes.data() + fed, options.stdin_bytes.size() - fed);
      if (n > 0) fed += static_cast<std::size_t>(n);
      // A program need not read all its input; once it has closed its end, the rest counts as fed
      // so that the pipe is closed below.
      if (n < 0 && errno != EAGAIN && errno != EINTR) fed = options.stdin_bytes.size();
      if (fed == options.stdin_bytes.size()) {
        close(in_pipe[1]);
        in_open = false;
      }
    }
  }
  // Still open after a timeout, or when the program closed its outputs before taking all its
  // input.
  if (in_open) close(in_pipe[1]);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Just one of these two holds for an ended child. After a timeout the kill normally shows as
  // signal 9, with exit_code left at -1.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string Printable(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    // Shows the escape and also breaks the line, so that a failure can be compared line by line.
    if (c == '\n') shown += "\\n\n";
    else if (c == '\r') shown += "\\r";
    else if (c == '\\') shown += "\\\\";
    else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

void RunCase(const std::string& program, const Case& test_case) {
  SCOPED_TRACE("case: " + test_case.name);
  TempDir dir;
  for (const auto& [name, bytes] : test_case.files) WriteFile(dir / name, bytes);
  RunOptions options;
  options.working_directory = dir.path();
  options.stdin_bytes = test_case.stdin_bytes;
  options.environment = test_case.environment;
  options.file_size_limit = test_case.file_size_limit;
  RunResult result = Run(program, test_case.arguments, options);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0) << result.stderr_bytes;
  // Both sides go through Printable, so a difference in line ends or control bytes is visible in
  // the message.
  EXPECT_EQ(Printable(result.stdout_bytes), Printable(test_case.expected_stdout));
  if (test_case.expected_stderr) {
    EXPECT_EQ(Printable(result.stderr_bytes), Printable(*test_case.expected_stderr));
  }
  EXPECT_EQ(result.exit_code, test_case.expected_exit_code) << result.stderr_bytes;
  for (const auto& [name, bytes] : test_case.expected_files) {
    auto actual = ReadFile(dir / name);
    if (!actual) {
      ADD_FAILURE() << "missing file " << name;
      continue;
    }
    EXPECT_EQ(Printable(*actual), Printable(bytes)) << "file " << name;
  }
  for (const auto& name : test_case.absent_files) {
    EXPECT_FALSE(fs::exists(dir / name)) << "file should not exist: " << name;
  }
  if (test_case.exact_tree) {
    // Files laid out before the run are allowed to remain as well; their contents are compared
    // only if expected_files names them. ReadTree lists no folders, so an extra folder goes
    // unnoticed.
    for (const auto& [name, bytes] : ReadTree(dir.path())) {
      EXPECT_TRUE(test_case.expected_files.count(name) || test_case.files.count(name))
          << "unexpected file " << name;
    }
  }
}

bool WaitForLockWaiter(unsigned long long inode, int seconds) {
  // The leading colon makes the match cover the whole inode number: ":1234" does not match a field
  // that ends in ":51234".
  const std::string wanted = ":" + std::to_string(inode);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // Opened anew in each round, to get the list as it is now.
    std::ifstream locks("/proc/locks");
    if (!locks.is_open()) {
      // No list of locks to look at (a /proc without it): give the waiter
      // time to reach its wait, which is all the test can do then.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return true;
    }
    std::string line;
    while (std::getline(locks, line)) {
      // "2: -> FLOCK  ADVISORY  WRITE 4242 fd:01:1234 0 EOF": a blocked request.
      if (line.find("->") == std::string::npos) continue;
      std::istringstream fields(line);
      std::string field;
      while (fields >> field) {
        // The field must have two different colons, as device major, device minor and inode do in
        // "fd:01:1234"; this keeps out a field with a single colon.
        if (field.size() > wanted.size() && field.ends_with(wanted) &&
            field.find(':') != field.rfind(':')) {
          return true;
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::string SourceDir() {
  const char* dir = std::getenv("TELVO_SOURCE_DIR");
  return dir != nullptr ? dir : TELVO_SOURCE_ROOT;
}

std::string GifCorpusDir() {
  const char* set = std::getenv("TELVO_GIF_CORPUS");
  // A variable that is set but empty counts as unset.
  std::string dir = set != nullptr && *set != '\0' ? set : SourceDir() + "/../shared/gif-corpus";
  return ReadFile(dir + "/giflib-reference.txt") ? dir : "";
}

RunResult RunAs(const OtherUser& user, const std::string& program, const std::vector<std::string>& arguments,
                const std::string& folder, const std::string& fault) {
  RunOptions options;
  options.working_directory = folder;
  options.environment = user.Environment();
  // The variable is left as inherited when no fault is given, whereas RunAsNobody sets it even to
  // an empty string.
  if (!fault.empty()) options.environment["TELVO_FAULT"] = fault;
  return Run(OtherUser::kSetpriv, user.Arguments(program, arguments), options);
}

RunResult RunAsNobody(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder, const std::string& state_home, const std::string& fault) {
  std::vector<std::string> command = {"--reuid=65534", "--regid=65534", "--clear-groups", program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  RunOptions options;
  options.working_directory = folder;
  // HOME is not changed here, so the program sees the one of the test process.
  options.environment = {{"XDG_STATE_HOME", state_home}, {"TELVO_FAULT", fault}};
  return Run(OtherUser::kSetpriv, command, options);
}

void ExpectUnwritableStandardOutputFails(const std::string& name, const std::string& program,
                                         const std::vector<std::string>& arguments, const std::string& folder,
                                         bool broken_pipe) {
  SCOPED_TRACE(broken_pipe ? "standard output a pipe whose reader has gone" : "standard output the full device");
  // After -c and the script, sh takes `program` as $0 and the arguments as "$@", quoted so that
  // spaces in them survive. exec replaces the shell, so the exit code and signal in the result are
  // the program's own.
  std::vector<std::string> to_full = {"-c", "exec \"$0\" \"$@\" >/dev/full", program};
  to_full.insert(to_full.end(), arguments.begin(), arguments.end());
  RunOptions options;
  options.working_directory = folder;
  options.broken_stdout = broken_pipe;
  RunResult result = broken_pipe ? Run(program, arguments, options) : Run("/bin/sh", to_full, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 1);
  // The reasons are the system's texts for EPIPE and ENOSPC, the errors that the broken pipe and
  // /dev/full give.
  EXPECT_EQ(result.stderr_bytes, name + ": cannot write standard output: " +
                                     (broken_pipe ? "Broken pipe" : "No space left on device") +
                                     "; the files were written\n");
}

}  // namespace testkit

namespace testkit {
namespace {

constexpr std::string_view kFaultCounts = "fault counts:";

}  // namespace

// Takes the last report in the text: "fault counts: open=2 write=3" gives open 2 and write 3,
// which FaultCallTotal adds up to 5.
std::map<std::string, unsigned long long> FaultCounts(const std::string& stderr_bytes) {
  std::map<std::string, unsigned long long> counts;
  std::size_t start = stderr_bytes.rfind(kFaultCounts);
  if (start == std::string::npos) return counts;
  std::size_t end = stderr_bytes.find('\n', start);
  // If the report has no newline, `end` is npos and the length comes out huge; substr then cuts it
  // to the rest of the text.
  std::istringstream items(stderr_bytes.substr(start + kFaultCounts.size(), end - start - kFaultCounts.size()));
  std::string item;
  while (items >> item) {
    std::size_t equals = item.find('=');
    // An item without '=' is skipped; one whose value does not start with a number makes stoull
    // throw.
    if (equals != std::string::npos) counts[item.substr(0, equals)] = std::stoull(item.substr(equals + 1));
  }
  return counts;
}

unsigned long long FaultCallTotal(const std::string& stderr_bytes) {
  unsigned long long total = 0;
  for (const auto& [op, count] : FaultCounts(stderr_bytes)) total += count;
  return total;
}

std::string WithoutFaultCounts(const std::string& stderr_bytes) {
  std::size_t start = stderr_bytes.rfind(kFaultCounts);
  // Only a report at the start of a line is cut out; text in front of it on the same line leaves
  // the whole input unchanged.
  if (start == std::string::npos || (start > 0 && stderr_bytes[start - 1] != '\n')) return stderr_bytes;
  std::size_t end = stderr_bytes.find('\n', start);
  // Removes the line with its newline and keeps both sides: "a\nfault counts: open=2\nb\n" becomes
  // "a\nb\n".
  return stderr_bytes.substr(0, start) + (end == std::string::npos ? "" : stderr_bytes.substr(end + 1));
}

}  // namespace testkit
