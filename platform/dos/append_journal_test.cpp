#include "platform/dos/append_journal.h"

#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/fault_injection.h"
#include "platform/dos/file_identity.h"
#include "testkit/started_program.h"
#include "testkit/testkit.h"

// Runs of a small appending program (append_journal_probe.cpp) killed at
// every point where it touches a file, interrupted by signals, and followed by
// someone else's append or a damaged journal.

#ifndef KILL_SWEEP_STEP
#define KILL_SWEEP_STEP 1
#endif

namespace {

using Tree = std::map<std::string, std::string>;

const Tree kBefore = {
    {"A", "old line\r\n\x1A\x1A"},  // the run cuts the Ctrl-Z tail first
    {"B", "bbb\r\n"},
    {"SOURCE", "0123456789abcdefghijklmnopqrstuvwxyz0123456789\n"},
};  // C does not exist: the run creates it

void Lay(const testkit::TempDir& dir, const Tree& tree) {
  for (const auto& [name, bytes] : tree) testkit::WriteFile(dir / name, bytes);
}

testkit::RunResult Probe(const std::vector<std::string>& arguments, const std::string& fault = {}) {
  testkit::RunOptions options;
  if (!fault.empty()) options.environment["TELVO_FAULT"] = fault;
  else options.environment["TELVO_FAULT"] = std::nullopt;
  return testkit::Run(JOURNAL_PROBE, arguments, options);
}

std::vector<std::string> RunArguments(const testkit::TempDir& dir, int chunks, int pause_us = 0) {
  return {"run", dir.path(), std::to_string(chunks), std::to_string(pause_us), "A", "B", "C"};
}

// The number of seam calls of one whole run.
std::uint64_t CallsOfARun(int chunks) {
  testkit::TempDir dir;
  Lay(dir, kBefore);
  testkit::RunResult result = Probe(RunArguments(dir, chunks), "report");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(testkit::WithoutFaultCounts(result.stderr_bytes), "");
  EXPECT_EQ(testkit::FaultCounts(result.stderr_bytes).size(), 12u);
  return testkit::FaultCallTotal(result.stderr_bytes);
}

// The files after one whole run on kBefore.
Tree AfterARun(int chunks) {
  testkit::TempDir dir;
  Lay(dir, kBefore);
  EXPECT_EQ(Probe(RunArguments(dir, chunks)).exit_code, 0);
  return testkit::ReadTree(dir.path());
}

std::string Me() { return "append_journal_probe: "; }

std::string JournalOf(const testkit::TempDir& dir) { return testkit::JournalOf(dir.path()); }

bool JournalLeft(const testkit::TempDir& dir) {
  struct stat st;
  return stat(JournalOf(dir).c_str(), &st) == 0 && st.st_size > 0;
}

}  // namespace

// kill -9 at every call; then either a roll back alone, or the next run,
// which rolls back first and then does its whole work.
TEST(AppendJournalTest, AKillAnywhereIsRolledBackByTheNextRun) {
  constexpr int kChunks = 6;
  const std::uint64_t calls = CallsOfARun(kChunks);
  const Tree after = AfterARun(kChunks);
  ASSERT_GT(calls, 40u);
  ASSERT_NE(after, kBefore);
  Tree twice = after;  // a run on top of a complete one
  {
    testkit::TempDir dir;
    Lay(dir, after);
    ASSERT_EQ(Probe(RunArguments(dir, kChunks)).exit_code, 0);
    twice = testkit::ReadTree(dir.path());
  }
  for (std::uint64_t n = 1; n <= calls; n += KILL_SWEEP_STEP) {
    std::string fault = "any:" + std::to_string(n) + ":kill";
    bool rerun = (n / KILL_SWEEP_STEP) % 2 == 1;  // every other point: the next run instead of a roll back alone
    testkit::TempDir dir;
    Lay(dir, kBefore);
    testkit::RunResult killed = Probe(RunArguments(dir, kChunks), fault);
    ASSERT_EQ(killed.signal, SIGKILL) << fault;
    // Killed before its journal existed, or after it was removed: the run had
    // not begun, or was complete.
    Tree left = testkit::ReadTree(dir.path());
    bool interrupted = JournalLeft(dir);
    if (!interrupted) {
      EXPECT_TRUE(left == kBefore || left == after) << fault;
    }
    testkit::RunResult next = rerun ? Probe(RunArguments(dir, kChunks)) : Probe({"recover", dir.path()});
    EXPECT_EQ(next.exit_code, 0) << fault;
    EXPECT_EQ(next.stderr_bytes, "") << fault;
    const Tree& base = interrupted ? kBefore : left;
    const Tree& expected = !rerun ? base : base == kBefore ? after : twice;
    Tree now = testkit::ReadTree(dir.path());
    // Killed after cutting A's Ctrl-Z and before writing past it: a roll
    // back never makes a file longer, so the cut stays (the next run makes
    // it again anyway).
    Tree ctrl_z_cut = kBefore;
    ctrl_z_cut["A"] = "old line\r\n";
    if (!rerun && interrupted && now == ctrl_z_cut) continue;
    EXPECT_EQ(now, expected) << fault << (rerun ? " rerun" : " recover");
  }
}

// A kill in the middle of a write (half of it on disk): still the run's own
// bytes, so the roll back removes them.
TEST(AppendJournalTest, AWriteCutShortByTheKillIsRolledBack) {
  int killed_runs = 0;
  for (int n = 6; n <= 30; ++n) {
    std::string fault = "write:" + std::to_string(n) + ":short,write:" + std::to_string(n + 1) + ":kill";
    testkit::TempDir dir;
    Lay(dir, kBefore);
    testkit::RunResult run = Probe(RunArguments(dir, 6), fault);
    if (run.signal != SIGKILL) continue;  // the short write was a journal record: the run failed
    ++killed_runs;
    testkit::RunResult recovered = Probe({"recover", dir.path()});
    EXPECT_EQ(recovered.stderr_bytes, "") << fault;
    EXPECT_EQ(testkit::ReadTree(dir.path()), kBefore) << fault;
  }
  EXPECT_GE(killed_runs, 10);
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT at moments spread over a run: the
// files as before it, no journal, and the run ended by the signal.
TEST(AppendJournalTest, ASignalCutsTheFilesBackAndEndsTheRun) {
  struct rlimit no_core = {0, 0};  // SIGQUIT would leave a core file
  setrlimit(RLIMIT_CORE, &no_core);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (int delay_ms : {3, 20, 45, 80}) {
      testkit::TempDir dir;
      Lay(dir, kBefore);
      testkit::StartedProgram probe(JOURNAL_PROBE, RunArguments(dir, 40, 1000));
      usleep(static_cast<useconds_t>(delay_ms) * 1000);
      probe.Signal(signal_number);
      int status = probe.Wait();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
          << "signal " << signal_number << " after " << delay_ms << " ms";
      Tree now = testkit::ReadTree(dir.path());
      Tree ctrl_z_cut = kBefore;  // stopped between the cut and the first write
      ctrl_z_cut["A"] = "old line\r\n";
      EXPECT_TRUE(now == kBefore || now == ctrl_z_cut) << "signal " << signal_number << " after " << delay_ms;
      EXPECT_FALSE(JournalLeft(dir));
    }
  }
}

// Someone appended to B after the killed run: B stays as it is, with one line
// on standard error; the other files are rolled back.
TEST(AppendJournalTest, AFileAppendedToAfterTheKillIsNotCut) {
  for (std::string fault : {"write:12:kill", "write:13:kill", "copy:2:kill"}) {
    testkit::TempDir dir;
    Lay(dir, kBefore);
    ASSERT_EQ(Probe(RunArguments(dir, 6), fault).signal, SIGKILL);
    std::string b = testkit::ReadFile(dir / "B").value() + "TELVO\r\n";
    testkit::WriteFile(dir / "B", b);
    testkit::RunResult recovered = Probe({"recover", dir.path()});
    EXPECT_EQ(recovered.exit_code, 0);
    EXPECT_EQ(recovered.stderr_bytes, Me() + dir.path() + "/B changed after an interrupted run: left as it is\n")
        << fault;
    Tree expected = kBefore;
    expected["B"] = b;
    EXPECT_EQ(testkit::ReadTree(dir.path()), expected) << fault;
  }
}

// Created files' ends recorded ahead: a kill anywhere still leaves the files
// as before once rolled back; a created file grown past the recorded end
// since the kill is left as it is.
TEST(AppendJournalTest, CreatedFilesWithTheirEndsRecordedAhead) {
  struct Row {
    std::string fault;
    std::size_t appended;  // bytes someone else adds to C after the kill
  } rows[] = {{"write:9:kill", 0}, {"write:14:kill", 0}, {"write:20:kill", 0}, {"copy:3:kill", 0},
              {"write:20:kill", 3 << 20}};
  for (const Row& row : rows) {
    testkit::TempDir dir;
    Lay(dir, kBefore);
    std::vector<std::string> arguments = RunArguments(dir, 12);
    arguments[0] = "run-ahead";
    ASSERT_EQ(Probe(arguments, row.fault).signal, SIGKILL) << row.fault;
    Tree expected = kBefore;
    std::string stderr_bytes;
    if (row.appended > 0) {
      std::string c = testkit::ReadFile(dir / "C").value() + std::string(row.appended, 'x');
      testkit::WriteFile(dir / "C", c);
      expected["C"] = c;
      stderr_bytes = Me() + dir.path() + "/C changed after an interrupted run: left as it is\n";
    }
    testkit::RunResult recovered = Probe({"recover", dir.path()});
    EXPECT_EQ(recovered.exit_code, 0) << row.fault;
    EXPECT_EQ(recovered.stderr_bytes, stderr_bytes) << row.fault;
    EXPECT_EQ(testkit::ReadTree(dir.path()), expected) << row.fault;
  }
  // A whole run gives the same files as without.
  testkit::TempDir dir;
  Lay(dir, kBefore);
  std::vector<std::string> arguments = RunArguments(dir, 12);
  arguments[0] = "run-ahead";
  ASSERT_EQ(Probe(arguments).exit_code, 0);
  EXPECT_EQ(testkit::ReadTree(dir.path()), AfterARun(12));
}

// Files made straight in the folder (CreateTracked), each record waiting to
// be written with the next one: a kill at any call still leaves the files as
// before once rolled back, and a whole run gives what the general way gives.
TEST(AppendJournalTest, FilesMadeStraightInTheFolder) {
  auto arguments = [](const testkit::TempDir& dir, const std::string& mode) {
    return std::vector<std::string>{mode, dir.path(), "6", "0", "A", "C", "D", "E"};
  };
  Tree after;
  {
    testkit::TempDir dir;
    Lay(dir, kBefore);
    ASSERT_EQ(Probe(arguments(dir, "run-ahead")).exit_code, 0);
    after = testkit::ReadTree(dir.path());
  }
  testkit::TempDir whole;
  Lay(whole, kBefore);
  testkit::RunResult report = Probe(arguments(whole, "run-made"), "report");
  ASSERT_EQ(report.exit_code, 0);
  EXPECT_EQ(testkit::ReadTree(whole.path()), after);
  const std::uint64_t calls = testkit::FaultCallTotal(report.stderr_bytes);
  ASSERT_GT(calls, 40u);
  Tree ctrl_z_cut = kBefore;  // killed between A's cut and its first write
  ctrl_z_cut["A"] = "old line\r\n";
  for (std::uint64_t n = 1; n <= calls; n += KILL_SWEEP_STEP) {
    std::string fault = "any:" + std::to_string(n) + ":kill";
    testkit::TempDir dir;
    Lay(dir, kBefore);
    ASSERT_EQ(Probe(arguments(dir, "run-made"), fault).signal, SIGKILL) << fault;
    bool interrupted = JournalLeft(dir);
    Tree left = testkit::ReadTree(dir.path());
    testkit::RunResult recovered = Probe({"recover", dir.path()});
    EXPECT_EQ(recovered.exit_code, 0) << fault;
    EXPECT_EQ(recovered.stderr_bytes, "") << fault;
    Tree now = testkit::ReadTree(dir.path());
    if (!interrupted) {
      EXPECT_TRUE(now == kBefore || now == after) << fault;
      EXPECT_EQ(now, left) << fault;
    } else {
      EXPECT_TRUE(now == kBefore || now == ctrl_z_cut) << fault;
    }
  }
}

// Whatever is at the name already (a file, a link, also a dangling one,
// or either made by another user in a shared folder) is never opened,
// followed or changed: the general way decides (80).
TEST(AppendJournalTest, MakingAFileStraightInTheFolderTakesNothingThatIsThere) {
  struct Row {
    std::string name;
    std::string command;  // makes N in the folder
    bool other_user;
  } rows[] = {{"file", "printf theirs > N", false},
              {"dangling link", "ln -s T N", false},
              {"link to a file", "ln -s B N", false},
              {"another user's file", "printf theirs > N", true},
              {"another user's dangling link", "ln -s T N", true}};
  for (const Row& row : rows) {
    if (row.other_user && !testkit::OtherUser::Available()) continue;
    testkit::TempDir dir;
    Lay(dir, kBefore);
    testkit::RunOptions options;
    options.working_directory = dir.path();
    std::vector<std::string> shell = {"-c", row.command};
    testkit::RunResult laid;
    if (row.other_user) {
      testkit::OtherUser user;
      ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
      laid = testkit::Run(testkit::OtherUser::kSetpriv, user.Arguments("/bin/sh", shell), options);
    } else {
      laid = testkit::Run("/bin/sh", shell, options);
    }
    ASSERT_EQ(laid.exit_code, 0) << row.name;
    Tree before = testkit::ReadTree(dir.path());
    testkit::RunResult made = Probe({"make", dir.path(), "N"});
    EXPECT_EQ(made.exit_code, 80) << row.name;
    EXPECT_EQ(made.stderr_bytes, "") << row.name;
    EXPECT_EQ(testkit::ReadTree(dir.path()), before) << row.name;
    struct stat st;
    EXPECT_EQ(lstat((dir / "T").c_str(), &st), -1) << row.name;
    EXPECT_FALSE(JournalLeft(dir)) << row.name;
  }
  // Where nothing is, it is made, and kept by the commit.
  testkit::TempDir dir;
  testkit::RunResult made = Probe({"make", dir.path(), "N"});
  EXPECT_EQ(made.exit_code, 0);
  EXPECT_EQ(testkit::ReadTree(dir.path()), (Tree{{"N", "made\r\n"}}));
  EXPECT_FALSE(JournalLeft(dir));
}

// A damaged journal: one line on standard error, nothing cut, the journal gone.
TEST(AppendJournalTest, ADamagedJournalIsIgnored) {
  struct Row { std::string name; std::size_t offset; } rows[] = {
      {"header", 3},
      {"first entry", 16 + 9},
      {"a slot", 0},  // 0: the last byte of the journal (the last entry's slot)
  };
  for (const Row& row : rows) {
    testkit::TempDir dir;
    Lay(dir, kBefore);
    ASSERT_EQ(Probe(RunArguments(dir, 6), "write:14:kill").signal, SIGKILL);
    std::string journal = testkit::ReadFile(JournalOf(dir)).value();
    std::size_t offset = row.offset == 0 ? journal.size() - 2 : row.offset;
    journal[offset] = static_cast<char>(journal[offset] ^ 0x55);
    testkit::WriteFile(JournalOf(dir), journal);
    Tree killed = testkit::ReadTree(dir.path());
    testkit::RunResult recovered = Probe({"recover", dir.path()});
    EXPECT_EQ(recovered.exit_code, 0);
    EXPECT_EQ(recovered.stderr_bytes,
              Me() + "damaged undo journal " + JournalOf(dir) + " ignored: no file cut back\n")
        << row.name;
    EXPECT_EQ(testkit::ReadTree(dir.path()), killed) << row.name;
  }
}

// Commit syncs files closed during the run too, also when few files may be
// open at once.
TEST(AppendJournalTest, CommitUnderALowOpenFileLimit) {
  testkit::TempDir dir;
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit limit = {16, 16};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(90);
    dos::AppendJournal journal;
    if (!dos::AppendJournal::Begin(dir.path(), &journal).ok()) std::_Exit(91);
    for (int i = 0; i < 40; ++i) {
      dos::File file;
      bool created = false;
      if (!journal.OpenTracked(dir / ("L" + std::to_string(i)), &file, &created).ok() || !created) std::_Exit(92);
      if (!file.WriteAll("section " + std::to_string(i) + "\r\n").ok()) std::_Exit(93);
    }
    std::_Exit(journal.Commit().code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  Tree expected;
  for (int i = 0; i < 40; ++i) expected["L" + std::to_string(i)] = "section " + std::to_string(i) + "\r\n";
  EXPECT_EQ(testkit::ReadTree(dir.path()), expected);
}

// Asking the disk to write a tracked file early first makes what the journal
// holds of it durable (once: nothing new was recorded for the second ask), so
// that the disk never holds more of the file than its record allows.
TEST(AppendJournalTest, WriteBackStartsAfterTheRecordIsDurable) {
  testkit::TempDir dir;
  pid_t pid = fork();
  if (pid == 0) {
    dos::AppendJournal journal;
    if (!dos::AppendJournal::Begin(dir.path(), &journal).ok()) std::_Exit(91);
    journal.RecordCreatedEndsAhead();
    dos::File file;
    bool created = false;
    if (!journal.OpenTracked(dir / "L1", &file, &created).ok() || !created) std::_Exit(92);
    // Past the end recorded at first: the slot moves ahead.
    if (!file.WriteAll(std::string(3 << 20, 'x')).ok()) std::_Exit(93);
    if (!dos::fault::Configure("report")) std::_Exit(94);
    file.StartWriteBack();
    if (dos::fault::CallCount(dos::fault::Op::kFsync) != 1) std::_Exit(95);
    file.StartWriteBack();
    if (dos::fault::CallCount(dos::fault::Op::kFsync) != 1) std::_Exit(96);
    std::_Exit(journal.Commit().code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testkit::ReadTree(dir.path()), (Tree{{"L1", std::string(3 << 20, 'x')}}));
}

// A file made straight in the folder gets its record where its name's was,
// at its first write, in as many bytes: when a sync had already covered the
// name (here the one made before the first file's write-back), the record,
// written again in place, is still synced before that write.
TEST(AppendJournalTest, ARecordInItsNamesPlaceIsSyncedBeforeTheFirstWrite) {
  testkit::TempDir dir;
  pid_t pid = fork();
  if (pid == 0) {
    char folder[PATH_MAX];
    if (realpath(dir.path().c_str(), folder) == nullptr) std::_Exit(90);
    dos::AppendJournal journal;
    if (!dos::AppendJournal::Begin(dir.path(), &journal).ok()) std::_Exit(91);
    journal.RecordCreatedEndsAhead();
    dos::File first;
    dos::File second;
    dos::FileIdentity identity;
    if (!journal.CreateTracked(folder, "L1", dir / "L1", &first, &identity).ok()) std::_Exit(92);
    if (!first.WriteAll(std::string(3 << 20, '1')).ok()) std::_Exit(93);
    if (!journal.CreateTracked(folder, "L2", dir / "L2", &second, &identity).ok()) std::_Exit(94);
    first.StartWriteBack();  // syncs the journal, the second file's name too
    if (!dos::fault::Configure("report")) std::_Exit(95);
    if (!second.WriteAll("2\r\n").ok()) std::_Exit(96);
    if (dos::fault::CallCount(dos::fault::Op::kFsync) != 1) std::_Exit(97);
    std::_Exit(journal.Commit().code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testkit::ReadTree(dir.path()), (Tree{{"L1", std::string(3 << 20, '1')}, {"L2", "2\r\n"}}));
}

// A writable file in a folder the user may not write: the run goes on with
// its journal in memory; a signal still cuts the file back.
TEST(AppendJournalTest, AFolderThatCannotHoldAJournal) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a second user: run as root";
  testkit::TempDir dir;
  testkit::WriteFile(dir / "REPLY.REP", "old\r\n");
  ASSERT_EQ(chmod((dir / "REPLY.REP").c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  for (bool interrupt : {true, false}) {
    pid_t pid = fork();
    if (pid == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(99);
      dos::AppendJournal journal;
      if (!dos::AppendJournal::Begin(dir.path(), &journal).ok()) std::_Exit(91);
      dos::File file;
      bool created = true;
      if (!journal.OpenTracked(dir / "reply.rep", &file, &created).ok() || created) std::_Exit(92);
      if (!file.WriteAll("message\r\n").ok()) std::_Exit(93);
      if (interrupt) kill(getpid(), SIGTERM);
      std::_Exit(journal.Commit().code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (interrupt) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
      EXPECT_EQ(testkit::ReadTree(dir.path()), (Tree{{"REPLY.REP", "old\r\n"}}));
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(testkit::ReadTree(dir.path()), (Tree{{"REPLY.REP", "old\r\nmessage\r\n"}}));
    }
  }
}

// A file made read-only after the interrupted run is the user's: left as it is.
TEST(AppendJournalTest, AFileMadeReadOnlySinceIsLeftAlone) {
  testkit::TempDir dir;
  Lay(dir, kBefore);
  ASSERT_EQ(Probe(RunArguments(dir, 6), "write:14:kill").signal, SIGKILL);
  std::string b = testkit::ReadFile(dir / "B").value();
  testkit::MakeReadOnly(dir / "B");
  testkit::RunResult recovered = Probe({"recover", dir.path()});
  EXPECT_EQ(recovered.exit_code, 0);
  EXPECT_EQ(recovered.stderr_bytes,
            Me() + dir.path() + "/B cannot be written after an interrupted run: left as it is\n");
  Tree expected = kBefore;
  expected["B"] = b;
  EXPECT_EQ(testkit::ReadTree(dir.path()), expected);
}

// A hang-up ignored when the run began (nohup) stays ignored; the signal
// handling goes with the journal.
TEST(AppendJournalTest, AnIgnoredHangUpAndTheHandlersAfterTheRun) {
  testkit::TempDir dir;
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);
    dos::AppendJournal journal;
    if (!dos::AppendJournal::Begin(dir.path(), &journal).ok()) std::_Exit(91);
    dos::File file;
    bool created = false;
    if (!journal.OpenTracked(dir / "LOG", &file, &created).ok()) std::_Exit(92);
    if (!file.WriteAll("one\r\n").ok()) std::_Exit(93);
    raise(SIGHUP);
    if (!file.WriteAll("two\r\n").ok()) std::_Exit(94);
    struct sigaction during;
    sigaction(SIGINT, nullptr, &during);
    if (!journal.Commit().ok()) std::_Exit(95);
    struct sigaction after;
    sigaction(SIGINT, nullptr, &after);
    if (during.sa_handler == SIG_DFL || after.sa_handler != SIG_DFL) std::_Exit(96);
    std::_Exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(testkit::ReadTree(dir.path()), (Tree{{"LOG", "one\r\ntwo\r\n"}}));
}

// A roll back itself interrupted at every call it makes (killed, or the call
// failing), then done again: the same files as one roll back gives. The
// saved tail goes back before the cut, each step synced, so no stop in
// between loses the file's end.
TEST(AppendJournalTest, ARollBackStoppedAnywhereAndDoneAgain) {
  Tree before = kBefore;
  before["A"] = "old line\r\n" + std::string(200, 'x') + "\r\n\x1A";  // a tail the cut shortens
  auto killed_run = [&](const testkit::TempDir& dir) {
    for (const auto& [name, bytes] : before) testkit::WriteFile(dir / name, bytes);
    ASSERT_EQ(Probe(RunArguments(dir, 6), "write:16:kill").signal, SIGKILL);
  };
  std::uint64_t calls = 0;
  {
    testkit::TempDir dir;
    killed_run(dir);
    testkit::RunResult counted = Probe({"recover", dir.path()}, "report");
    ASSERT_EQ(counted.exit_code, 0);
    calls = testkit::FaultCallTotal(counted.stderr_bytes);
    EXPECT_EQ(testkit::ReadTree(dir.path()), before);
  }
  ASSERT_GT(calls, 10u);
  for (std::string mode : {"kill", "eio"}) {
    for (std::uint64_t n = 1; n <= calls; ++n) {
      std::string fault = "any:" + std::to_string(n) + ":" + mode;
      testkit::TempDir dir;
      killed_run(dir);
      testkit::RunResult stopped = Probe({"recover", dir.path()}, fault);
      EXPECT_TRUE(stopped.signal == SIGKILL || mode != "kill") << fault;
      // Whatever the stop left, the file's old bytes are all there or in
      // the journal: doing it again gives the whole old file.
      testkit::RunResult again = Probe({"recover", dir.path()});
      EXPECT_EQ(again.exit_code, 0) << fault;
      EXPECT_EQ(again.stderr_bytes, "") << fault;
      EXPECT_EQ(testkit::ReadTree(dir.path()), before) << fault;
      EXPECT_FALSE(JournalLeft(dir)) << fault;
    }
  }
}
