// Runs of libcut that do not end: killed at many points, stopped by a signal,
// waiting for a lock, or finding a damaged journal. What an earlier run left
// must survive them, and the next run must leave exactly its own files.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testkit/started_program.h"
#include "testkit/testkit.h"

namespace {

using Tree = std::map<std::string, std::string>;

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A catalog of `libraries` libraries taking turns for `rounds` rounds, and
// the library files it makes.
struct Split {
  std::string catalog;
  Tree files;  // by name, the catalog F.CAT included
};

Split MakeSplit(int libraries, int rounds, const std::string& text) {
  Split split;
  for (int round = 0; round < rounds; ++round) {
    for (int library = 0; library < libraries; ++library) {
      std::string header = "[1] Lib: " + std::to_string(library);
      std::vector<std::string> section = {header};
      for (int line = 0; line < 4; ++line) {
        section.push_back(text + " " + std::to_string(round) + "/" + std::to_string(line) + " " +
                          std::string(40, 'a' + library % 26));
      }
      split.catalog += Lines(section);
      split.files["F.L" + std::to_string(library)] += "\r\n" + Lines(section);
    }
  }
  split.files["F.CAT"] = split.catalog;
  return split;
}

// What an earlier run left (66 libraries), and the catalog of the run that is
// interrupted: 70 libraries, so that 4 files are new, in two rounds, so that
// more files take turns than hold a write buffer (64).
const Split kEarlier = MakeSplit(66, 1, "earlier");
const Split kInterrupted = MakeSplit(70, 2, "interrupted");

void WriteTree(const std::string& directory, const Tree& tree) {
  for (const auto& [name, bytes] : tree) testkit::WriteFile(directory + "/" + name, bytes);
}

// libcut on F in `directory`, started in the background.
std::unique_ptr<testkit::StartedProgram> Start(const std::string& directory) {
  return std::make_unique<testkit::StartedProgram>(LIBCUT_BIN, std::vector<std::string>{"F"},
                                                   testkit::StartOptions{.working_directory = directory});
}

// The number of writes a run of the interrupted catalog makes.
int WritesOfARun() {
  testkit::TempDir dir;
  WriteTree(dir.path(), kEarlier.files);
  testkit::WriteFile(dir / "F.CAT", kInterrupted.catalog);
  testkit::RunResult result = testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path(),
                                                               .environment = {{"TELVO_FAULT", "report"}}});
  std::size_t at = result.stderr_bytes.find("write=");
  return at == std::string::npos ? 0 : std::stoi(result.stderr_bytes.substr(at + 6));
}

// Killed (kill -9) just before its Nth write, at points spread over a whole
// run: the files the earlier run left are untouched; the next run (over the
// earlier run's catalog) rolls the killed one back first, so that afterwards
// the folder holds exactly what that next run makes: no file the killed run
// created, no part of a section, no new version, no journal.
TEST(LibcutInterruptionTest, KillAtManyPoints) {
  const int writes = WritesOfARun();
  ASSERT_GT(writes, 100);
  for (int point : {1, 2, writes / 4, writes / 2, writes * 3 / 4, writes - 1, writes}) {
    SCOPED_TRACE("killed before write " + std::to_string(point) + " of " + std::to_string(writes));
    testkit::TempDir dir;
    WriteTree(dir.path(), kEarlier.files);
    testkit::WriteFile(dir / "F.CAT", kInterrupted.catalog);
    testkit::RunResult killed = testkit::Run(
        LIBCUT_BIN, {"F"},
        {.working_directory = dir.path(), .environment = {{"TELVO_FAULT", "write:" + std::to_string(point) + ":kill"}}});
    ASSERT_EQ(killed.signal, SIGKILL);
    Tree after_kill = testkit::ReadTree(dir.path());
    for (const auto& [name, bytes] : kEarlier.files) {
      if (name != "F.CAT") {
        EXPECT_EQ(after_kill[name], bytes) << name;
      }
    }
    testkit::WriteFile(dir / "F.CAT", kEarlier.catalog);
    testkit::RunResult next = testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path()});
    EXPECT_EQ(next.exit_code, 0);
    EXPECT_EQ(testkit::ReadTree(dir.path()), kEarlier.files);
  }
}

// SIGINT, SIGTERM, SIGHUP or SIGQUIT in the middle of a run (the catalog comes
// through a pipe, so that the moment is known: the new files of the first
// round exist): the folder is as before the run, and the run ends as the
// signal would end it.
TEST(LibcutInterruptionTest, SignalsLeaveTheFilesAsBefore) {
  const std::size_t first_round = kInterrupted.catalog.size() / 2;
  struct rlimit no_core = {0, 0};  // SIGQUIT would leave a core file
  setrlimit(RLIMIT_CORE, &no_core);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal_number));
    testkit::TempDir dir;
    WriteTree(dir.path(), kEarlier.files);
    Tree before = testkit::ReadTree(dir.path());
    before.erase("F.CAT");
    ASSERT_EQ(unlink((dir / "F.CAT").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "F.CAT").c_str(), 0644), 0);
    auto child = Start(dir.path());
    int pipe = open((dir / "F.CAT").c_str(), O_WRONLY);
    ASSERT_GE(pipe, 0);
    ASSERT_EQ(write(pipe, kInterrupted.catalog.data(), first_round), static_cast<ssize_t>(first_round));
    struct stat st;
    for (int wait = 0; wait < 2000 && stat((dir / "F.L69").c_str(), &st) != 0; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(stat((dir / "F.L69").c_str(), &st), 0);
    child->Signal(signal_number);
    int status = child->Wait();
    close(pipe);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
    EXPECT_EQ(testkit::ReadTree(dir.path()), before);
  }
}

// A journal that does not read is not rolled back: one line on standard
// error, and the run goes on as usual.
TEST(LibcutInterruptionTest, DamagedJournalIsIgnored) {
  testkit::TempDir dir;
  WriteTree(dir.path(), kEarlier.files);
  testkit::WriteFile(testkit::JournalOf(dir.path()), "not a journal\n");
  testkit::RunResult result = testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path()});
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_FALSE(result.stderr_bytes.empty());
  EXPECT_EQ(result.stderr_bytes.find('\n'), result.stderr_bytes.size() - 1) << result.stderr_bytes;
  EXPECT_EQ(testkit::ReadTree(dir.path()), kEarlier.files);
}

// A library file another program writes (a write lock on a descriptor open
// for writing) is waited for, untouched, with one line on standard error
// after a second; a reader's lock (flock on a descriptor open for reading)
// stops nothing.
TEST(LibcutInterruptionTest, WaitsForAWriterOfALibraryFileNotForAReader) {
  testkit::TempDir dir;
  testkit::TempDir logs;
  WriteTree(dir.path(), kEarlier.files);
  testkit::WriteFile(dir / "F.CAT", kInterrupted.catalog);
  int reader = open((dir / "F.L1").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(reader, LOCK_EX), 0);
  int held = open((dir / "F.L0").c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
  testkit::StartedProgram child(LIBCUT_BIN, {"F"},
                                {.working_directory = dir.path(), .output_file = logs / "output"});
  struct stat library;
  ASSERT_EQ(fstat(held, &library), 0);
  EXPECT_TRUE(testkit::WaitForLockWaiter(library.st_ino)) << "libcut did not wait for the lock";
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(child.Running()) << "did not wait";
  EXPECT_EQ(testkit::ReadFile(dir / "F.L0"), kEarlier.files.at("F.L0"));
  // Standard error, among the progress lines: the wait, said once.
  std::string output = testkit::ReadFile(logs / "output").value_or("");
  const std::string waiting = "libcut: waiting for F.L0: another program is using it\n";
  EXPECT_NE(output.find(waiting), std::string::npos) << output;
  EXPECT_EQ(output.find(waiting), output.rfind(waiting));
  close(held);
  int status = child.Wait();
  close(reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(testkit::ReadTree(dir.path()), kInterrupted.files);
}

// Ctrl-C while the run waits for another program's lock ends it cleanly:
// the files as before it, no journal left.
TEST(LibcutInterruptionTest, CtrlCWhileWaitingForALock) {
  testkit::TempDir dir;
  WriteTree(dir.path(), kEarlier.files);
  testkit::WriteFile(dir / "F.CAT", kInterrupted.catalog);
  Tree before = testkit::ReadTree(dir.path());
  int held = open((dir / "F.L5").c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
  auto child = Start(dir.path());
  struct stat library;
  ASSERT_EQ(fstat(held, &library), 0);
  ASSERT_TRUE(testkit::WaitForLockWaiter(library.st_ino)) << "libcut did not wait for the lock";
  child->Signal(SIGINT);
  int status = child->Wait();
  close(held);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(testkit::ReadTree(dir.path()), before);
  std::optional<std::string> journal = testkit::ReadFile(testkit::JournalOf(dir.path()));
  EXPECT_TRUE(!journal || journal->empty());
}

// As another user (setpriv), the library files theirs in a folder of
// root's that takes no new file: rewritten in place (the same files), also
// when killed at any step and run again; nothing left behind.
TEST(LibcutInterruptionTest, LibraryFilesInAFolderTheUserMayNotWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "a folder of root's and files of another user's need root";
  const Split earlier = MakeSplit(3, 1, "earlier");
  const Split now = MakeSplit(3, 2, "now");
  testkit::TempDir dir;
  testkit::TempDir state;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chown(state.path().c_str(), 65534, 65534), 0);
  auto run = [&](const std::string& fault) {
    return testkit::RunAsNobody(LIBCUT_BIN, {"F"}, dir.path(), state.path(), fault);
  };
  auto lay = [&] {
    WriteTree(dir.path(), earlier.files);
    testkit::WriteFile(dir / "F.CAT", now.catalog);
    for (const auto& [name, bytes] : earlier.files) ASSERT_EQ(chown((dir / name).c_str(), 65534, 65534), 0);
  };
  lay();
  struct stat before;
  ASSERT_EQ(stat((dir / "F.L1").c_str(), &before), 0);
  testkit::RunResult whole = run("report");
  EXPECT_EQ(whole.exit_code, 0) << whole.stdout_bytes;
  const std::uint64_t calls = testkit::FaultCallTotal(whole.stderr_bytes);
  EXPECT_EQ(testkit::ReadTree(dir.path()), now.files);
  struct stat after;
  ASSERT_EQ(stat((dir / "F.L1").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  ASSERT_GT(calls, 20u);
  for (std::uint64_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE("killed at call " + std::to_string(n));
    lay();
    testkit::RunResult killed = run("any:" + std::to_string(n) + ":kill");
    EXPECT_EQ(killed.signal, SIGKILL);
    testkit::RunResult next = run("");
    EXPECT_EQ(next.exit_code, 0);
    EXPECT_EQ(next.stderr_bytes, "");
    EXPECT_EQ(testkit::ReadTree(dir.path()), now.files);
    EXPECT_EQ(testkit::ReadTree(state.path()), Tree{});
  }
}

// After a killed run, the user makes a file of their own under the name of
// a library file the killed run had created (its inode number may well be
// the same): the next run leaves it as it is, with one line, and removes
// only what is the killed run's.
TEST(LibcutInterruptionTest, AFileMadeAgainUnderACreatedNameIsKept) {
  const int writes = WritesOfARun();
  testkit::TempDir dir;
  WriteTree(dir.path(), kEarlier.files);
  testkit::WriteFile(dir / "F.CAT", kInterrupted.catalog);
  testkit::RunResult killed = testkit::Run(
      LIBCUT_BIN, {"F"},
      {.working_directory = dir.path(), .environment = {{"TELVO_FAULT", "write:" + std::to_string(writes - 1) + ":kill"}}});
  ASSERT_EQ(killed.signal, SIGKILL);
  ASSERT_TRUE(testkit::ReadFile(dir / "F.L69").has_value()) << "the killed run had not made F.L69";
  ASSERT_EQ(unlink((dir / "F.L69").c_str()), 0);
  testkit::WriteFile(dir / "F.L69", "the user's own file\r\n");
  testkit::WriteFile(dir / "F.CAT", kEarlier.catalog);
  testkit::RunResult next = testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path()});
  EXPECT_EQ(next.exit_code, 0);
  char here[PATH_MAX];
  ASSERT_NE(realpath(dir.path().c_str(), here), nullptr);
  EXPECT_EQ(next.stderr_bytes, "libcut: " + std::string(here) + "/F.L69 changed after an interrupted run: left as it is\n");
  Tree expected = kEarlier.files;
  expected["F.L69"] = "the user's own file\r\n";
  EXPECT_EQ(testkit::ReadTree(dir.path()), expected);
}

// The names in `directory` and below that start with a dot (new versions
// left behind).
std::vector<std::string> Hidden(const std::string& directory) {
  std::vector<std::string> hidden;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (entry.path().filename().string().front() == '.') hidden.push_back(entry.path().string());
  }
  return hidden;
}

// An earlier run's library file as the target of its new version, {plain,
// link, dangling link, read-only} x {commit, a failed rename, a kill between
// the renames}, with two plain ones beside it: afterwards every file is the
// old or (all of them) the new one, a link stays a link, nothing hidden is
// left; a run stopped during the renames is completed by the next run.
TEST(LibcutInterruptionTest, LibraryFilesAsReplacementTargets) {
  const Split earlier = MakeSplit(3, 1, "earlier");
  const Split now = MakeSplit(3, 1, "now");
  enum class Target { kPlain, kLink, kDangling, kReadOnly };
  const char* events[] = {"", "rename:1", "rename:2+", "rename:2:kill"};
  for (Target target : {Target::kPlain, Target::kLink, Target::kDangling, Target::kReadOnly}) {
    for (std::string event : events) {
      SCOPED_TRACE(std::to_string(static_cast<int>(target)) + " " + event);
      testkit::TempDir dir;
      WriteTree(dir.path(), earlier.files);
      ASSERT_EQ(mkdir((dir / "data").c_str(), 0755), 0);
      std::string where = dir / "F.L1";
      if (target == Target::kLink || target == Target::kDangling) {
        where = dir / "data/L1";
        ASSERT_EQ(unlink((dir / "F.L1").c_str()), 0);
        ASSERT_EQ(symlink(where.c_str(), (dir / "F.L1").c_str()), 0);
        if (target == Target::kLink) testkit::WriteFile(where, earlier.files.at("F.L1"));
      }
      if (target == Target::kReadOnly) testkit::MakeReadOnly(where);
      testkit::WriteFile(dir / "F.CAT", now.catalog);
      testkit::RunResult run = testkit::Run(
          LIBCUT_BIN, {"F"}, {.working_directory = dir.path(), .environment = {{"TELVO_FAULT", event}}});
      auto file = [&](int library) {
        return testkit::ReadFile(library == 1 ? where : dir / ("F.L" + std::to_string(library))).value_or("none");
      };
      auto all = [&](const Split& split) {
        for (int library = 0; library < 3; ++library) {
          std::string expected = split.files.at("F.L" + std::to_string(library));
          if (library == 1 && target == Target::kDangling && &split == &earlier) expected = "none";
          if (file(library) != expected) return false;
        }
        return true;
      };
      if (target == Target::kReadOnly) {
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_TRUE(run.stdout_bytes.ends_with("Error opening output file\r\n"));
        EXPECT_EQ(file(1), earlier.files.at("F.L1"));
      } else if (event.empty()) {
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_TRUE(all(now));
      } else if (event == "rename:1") {
        // Nothing in place yet: the set is dropped whole.
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_TRUE(all(earlier));
      } else {
        // Stopped with some in place: the next run completes the renames
        // before it does its own work (the same catalog once more).
        EXPECT_TRUE(event.ends_with("kill") ? run.signal == SIGKILL : run.exit_code == 1);
        testkit::RunResult next = testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path()});
        EXPECT_EQ(next.exit_code, 0);
        EXPECT_EQ(next.stderr_bytes, "");
        EXPECT_TRUE(all(now));
      }
      EXPECT_EQ(Hidden(dir.path()), std::vector<std::string>{});
      struct stat st;
      ASSERT_EQ(lstat((dir / "F.L1").c_str(), &st), 0);
      EXPECT_EQ(S_ISLNK(st.st_mode), target == Target::kLink || target == Target::kDangling);
    }
  }
}

// kill -9 at random moments of a run over an earlier run's files, then the
// run again: it must succeed with the complete result, whatever the killed
// run left (rolled back before its renames began, completed after).
TEST(LibcutInterruptionTest, AKilledRunThenTheNextSucceeds) {
  const std::uint64_t calls = [] {
    testkit::TempDir dir;
    WriteTree(dir.path(), kEarlier.files);
    testkit::WriteFile(dir / "F.CAT", kInterrupted.catalog);
    testkit::RunResult counted = testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path(),
                                                                  .environment = {{"TELVO_FAULT", "report"}}});
    return testkit::FaultCallTotal(counted.stderr_bytes);
  }();
  ASSERT_GT(calls, 200u);
  std::mt19937 random(20270104);
  for (int round = 0; round < 24; ++round) {
    std::uint64_t point = std::uniform_int_distribution<std::uint64_t>(1, calls)(random);
    SCOPED_TRACE("killed at call " + std::to_string(point) + " of " + std::to_string(calls));
    testkit::TempDir dir;
    WriteTree(dir.path(), kEarlier.files);
    testkit::WriteFile(dir / "F.CAT", kInterrupted.catalog);
    testkit::RunResult killed = testkit::Run(
        LIBCUT_BIN, {"F"},
        {.working_directory = dir.path(), .environment = {{"TELVO_FAULT", "any:" + std::to_string(point) + ":kill"}}});
    ASSERT_EQ(killed.signal, SIGKILL);
    // Never torn: each earlier file is the earlier or the new one.
    for (const auto& [name, bytes] : kEarlier.files) {
      if (name == "F.CAT") continue;
      std::string left = testkit::ReadFile(dir / name).value_or("");
      EXPECT_TRUE(left == bytes || left == kInterrupted.files.at(name)) << name;
    }
    testkit::RunResult next = testkit::Run(LIBCUT_BIN, {"F"}, {.working_directory = dir.path()});
    EXPECT_EQ(next.exit_code, 0);
    EXPECT_EQ(next.stderr_bytes, "");
    EXPECT_EQ(testkit::ReadTree(dir.path()), kInterrupted.files);
    EXPECT_FALSE(std::filesystem::exists(testkit::JournalOf(dir.path())));
  }
}

}  // namespace
